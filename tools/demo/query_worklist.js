'use strict';
// A modality worklist query against the demo's ordersrv, with npm's
// dcmjs-dimse (installed in tests/e2e/peers by `make demo` or `make peers`).
//
//   node tools/demo/query_worklist.js [host] [port] [called AE] [Keyword=value ...]
//
// Defaults: 127.0.0.1, 11112, DEMO.  Each Keyword=value is a query key; a
// keyword that belongs to the Scheduled Procedure Step (Modality,
// ScheduledStationAETitle, ScheduledProcedureStepStartDate, ...) goes into
// the Scheduled Procedure Step Sequence.  Without keys it asks for every
// entry.  Prints one line per match and the final status.
const path = require('path');

const dimse = require(path.join(__dirname, '..', '..', 'tests', 'e2e', 'peers', 'node_modules', 'dcmjs-dimse'));

const { Client, Dataset } = dimse;
const { CFindRequest } = dimse.requests;
const { SopClass } = dimse.constants;

dimse.log.setLevel('silent');

const stepKeys = new Set([
  'ScheduledStationAETitle', 'ScheduledProcedureStepStartDate', 'ScheduledProcedureStepStartTime',
  'Modality', 'ScheduledPerformingPhysicianName', 'ScheduledStationName',
  'ScheduledProcedureStepLocation', 'ScheduledProcedureStepDescription', 'ScheduledProcedureStepID',
]);

const args = process.argv.slice(2);
const positional = args.filter((a) => !a.includes('='));
const host = positional[0] || '127.0.0.1';
const port = parseInt(positional[1] || '11112', 10);
const called = positional[2] || 'DEMO';

// The query holds the keys asked for and the ones that the lines below
// print, nothing else: every key given a value restricts the matches.
const top = { PatientName: '', PatientID: '', AccessionNumber: '', RequestedProcedureDescription: '' };
const step = { Modality: '', ScheduledStationAETitle: '', ScheduledProcedureStepStartDate: '',
  ScheduledProcedureStepStartTime: '' };
for (const a of args.filter((x) => x.includes('='))) {
  const [key, ...rest] = a.split('=');
  (stepKeys.has(key) ? step : top)[key] = rest.join('=');
}
top.ScheduledProcedureStepSequence = [step];

const request = new CFindRequest();
request.setAffectedSopClassUid(SopClass.ModalityWorklistInformationModelFind);
request.setDataset(new Dataset(top));

let matches = 0;
request.on('response', (response) => {
  const status = response.getStatus();
  if ((status & 0xff00) === 0xff00 && response.hasDataset()) {
    const ds = response.getDataset();
    const sps = (ds.getElement('ScheduledProcedureStepSequence') || [{}])[0] || {};
    matches += 1;
    const name = ds.getElement('PatientName');
    const text = (v) => (v === undefined ? '' : (typeof v === 'object' ? v.Alphabetic || JSON.stringify(v) : v));
    process.stdout.write(`${text(name)} ${text(ds.getElement('PatientID'))} ${text(ds.getElement('AccessionNumber'))}` +
      ` | ${text(sps.Modality)} ${text(sps.ScheduledStationAETitle)} ${text(sps.ScheduledProcedureStepStartDate)}` +
      ` ${text(sps.ScheduledProcedureStepStartTime)} | ${text(ds.getElement('RequestedProcedureDescription'))}\n`);
  } else if ((status & 0xff00) !== 0xff00) {
    process.stdout.write(`final status 0x${status.toString(16).padStart(4, '0')}, ${matches} match(es)\n`);
  }
});

const client = new Client();
client.addRequest(request);
client.on('networkError', (e) => {
  process.stderr.write(`network error: ${e.message || e}\n`);
  process.exitCode = 1;
});
client.on('associationRejected', (r) => {
  process.stderr.write(`association rejected: result ${r.result}, source ${r.source}, reason ${r.reason}\n`);
  process.exitCode = 1;
});
client.send(host, port, 'DEMOSCU', called);
