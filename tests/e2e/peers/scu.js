'use strict';
// An independent DICOM SCU for the end-to-end tests, built on dcmjs-dimse's
// Client.  It runs the associations of a plan one after the other and
// writes one JSON object per line on standard output for every event; the
// last line is {"event":"end",...}.  It exits only once that output has
// drained, so that a long answer reaches the reader whole.
//
//     node scu.js '<plan as JSON>'      or      node scu.js @plan.json
//
// The plan:
//   { "port": N, "host": "127.0.0.1", "timeoutMs": 20000,
//     "associations": [
//       { "calling": "E2E", "called": "WL",
//         "contexts": [ { "abstractSyntax": UID, "transferSyntaxes": [UID...],
//                         "asNew": bool } ],
//         "requests": [ { "type": "echo" },
//                       { "type": "find", "keys": KEYS, "cancelAfter": N,
//                         "sopClass": UID } ] } ] }
//
// Every request proposes its SOP class with implicit and explicit VR little
// endian (the library always does); "contexts" adds transfer syntaxes to
// that context, or proposes a context of its own with "asNew".
//
// KEYS are the query identifiers exactly as given, nothing added: an object
// from tag ("00100010") to a text ("" for an empty key), to an array of
// such objects for a sequence, or to {"vr": VR, "value": text} for a VR
// other than the dictionary's.  "cancelAfter" sends a C-CANCEL-RQ once that
// many pending responses have arrived.
//
// Events: associationAccepted (with the result and transfer syntax of each
// context), associationRejected (result, source, reason), response (status,
// errorComment, offendingElement and the identifiers as tag -> text, with
// arrays for sequences), cancelSent, released, aborted, networkError,
// closed, and end with "ok" false when the plan timed out.
const dimse = require('dcmjs-dimse');
const dcmjs = require('dcmjs');

const { Client, Dataset } = dimse;
const { PresentationContext } = dimse.association;
const { CEchoRequest, CFindRequest } = dimse.requests;
const { DicomMetaDictionary } = dcmjs.data;

dimse.log.setLevel('silent');

const WorklistFind = '1.2.840.10008.5.1.4.31';

function readPlan() {
  const arg = process.argv[2];
  if (arg === undefined) {
    throw new Error('usage: node scu.js <plan JSON | @file>');
  }
  const text = arg.startsWith('@') ? require('fs').readFileSync(arg.slice(1), 'utf8') : arg;
  return JSON.parse(text);
}

function line(event, fields) {
  return JSON.stringify(Object.assign({ event }, fields || {})) + '\n';
}

function report(event, fields) {
  process.stdout.write(line(event, fields));
}

// Writes to a pipe are queued in order, so once the last line has been
// flushed everything before it has too; process.exit() any earlier would
// cut a long answer.
let finished = false;
function finish(ok) {
  if (finished) {
    return;
  }
  finished = true;
  process.stdout.write(line('end', { ok }), () => process.exit(ok ? 0 : 1));
}

function vrOf(tag) {
  const entry = DicomMetaDictionary.dictionary[`(${tag.slice(0, 4)},${tag.slice(4)})`.toUpperCase()];
  if (entry === undefined) {
    throw new Error(`tag ${tag} is not in the dictionary; give its VR`);
  }
  return entry.vr;
}

const NumericVrs = ['US', 'UL', 'SS', 'SL', 'FL', 'FD'];

// KEYS -> the library's denaturalized form {tag: {vr, Value}}.
function denaturalizedKeys(keys) {
  const out = {};
  for (const tag of Object.keys(keys)) {
    let given = keys[tag];
    let vr;
    if (given !== null && typeof given === 'object' && !Array.isArray(given)) {
      vr = given.vr;
      given = given.value;
    } else {
      vr = vrOf(tag);
    }
    const upper = tag.toUpperCase();
    if (Array.isArray(given)) {
      out[upper] = { vr: 'SQ', Value: given.map(denaturalizedKeys) };
    } else if (given === '' || given === undefined || given === null) {
      out[upper] = { vr, Value: [] };
    } else if (vr === 'PN') {
      out[upper] = { vr, Value: [{ Alphabetic: String(given) }] };
    } else if (NumericVrs.includes(vr)) {
      out[upper] = { vr, Value: String(given).split('\\').map(Number) };
    } else {
      out[upper] = { vr, Value: String(given).split('\\') };
    }
  }
  return out;
}

function valueText(vr, value) {
  if (!Array.isArray(value)) {
    return '';
  }
  return value
    .map((v) => {
      if (vr === 'PN') {
        return v && typeof v === 'object' ? v.Alphabetic || '' : String(v);
      }
      return v === null || v === undefined ? '' : String(v);
    })
    .join('\\');
}

// Received identifiers -> {tag: text | [items]}, tags in upper case.
function flatIdentifiers(denaturalized) {
  const out = {};
  for (const tag of Object.keys(denaturalized)) {
    const element = denaturalized[tag];
    if (element.vr === 'SQ') {
      out[tag.toUpperCase()] = (element.Value || []).map(flatIdentifiers);
    } else {
      out[tag.toUpperCase()] = valueText(element.vr, element.Value);
    }
  }
  return out;
}

function identifiersOf(response) {
  if (!response.hasDataset()) {
    return null;
  }
  const elements = response.getDataset().getElements();
  return flatIdentifiers(DicomMetaDictionary.denaturalizeDataset(elements));
}

// Tags as eight hexadecimal digits ("00080060"); the library hands AT
// values over as numbers.
function tagText(value) {
  if (typeof value === 'number') {
    return value.toString(16).toUpperCase().padStart(8, '0');
  }
  return String(value).toUpperCase();
}

function offendingElementOf(response) {
  const value = response.getCommandDataset().getElement('OffendingElement');
  if (value === undefined || value === null) {
    return '';
  }
  return Array.isArray(value) ? value.map(tagText).join('\\') : tagText(value);
}

const Pending = 0xff00;
const PendingWarning = 0xff01;

// The library takes only 0xFF00 as pending: after a pending response with
// the warning status 0xFF01 it would end the request and release the
// association before the responses still to come.  The request ends here
// at its first status that is neither.
function keepPendingOnWarning(request) {
  const done = request.raiseDoneEvent.bind(request);
  let last;
  request.on('response', (response) => {
    last = response.getStatus();
  });
  request.raiseDoneEvent = () => {
    if (last === PendingWarning) {
      return;
    }
    done();
  };
}

function runAssociation(plan, index, done) {
  const planned = plan.associations[index];
  const client = new Client();
  let pending = 0;

  (planned.requests || []).forEach((r, requestIndex) => {
    let request;
    if (r.type === 'echo') {
      request = new CEchoRequest();
    } else if (r.type === 'find') {
      request = new CFindRequest();
      request.setAffectedSopClassUid(r.sopClass || WorklistFind);
      request.setDataset(new Dataset(DicomMetaDictionary.naturalizeDataset(denaturalizedKeys(r.keys || {}))));
      keepPendingOnWarning(request);
    } else {
      throw new Error(`unknown request type ${r.type}`);
    }
    let pendingSeen = 0;
    let cancelled = false;
    request.on('response', (response) => {
      const status = response.getStatus();
      report('response', {
        association: index,
        request: requestIndex,
        type: r.type,
        messageId: response.getMessageIdBeingRespondedTo(),
        status,
        errorComment: response.getErrorComment() || '',
        offendingElement: offendingElementOf(response),
        identifiers: identifiersOf(response),
      });
      if (status === Pending || status === PendingWarning) {
        pendingSeen += 1;
        if (r.cancelAfter !== undefined && pendingSeen >= r.cancelAfter && !cancelled) {
          cancelled = true;
          client.cancel(request);
          report('cancelSent', { association: index, request: requestIndex });
        }
      }
    });
    client.addRequest(request);
    pending += 1;
  });
  if (pending === 0) {
    throw new Error('an association needs at least one request');
  }

  for (const c of planned.contexts || []) {
    const context = new PresentationContext(0, c.abstractSyntax);
    for (const ts of c.transferSyntaxes || []) {
      context.addTransferSyntaxUid(ts);
    }
    client.addAdditionalPresentationContext(context, c.asNew === true);
  }

  client.on('associationAccepted', (association) => {
    const contexts = association.getPresentationContexts().map((c) => {
      const context = association.getPresentationContext(c.id);
      return {
        id: c.id,
        abstractSyntax: context.getAbstractSyntaxUid(),
        result: context.getResult(),
        transferSyntax: context.getResult() === 0 ? context.getAcceptedTransferSyntaxUid() || '' : '',
      };
    });
    report('associationAccepted', { association: index, contexts });
  });
  client.on('associationRejected', (reject) => {
    report('associationRejected', {
      association: index,
      result: reject.result,
      source: reject.source,
      reason: reject.reason,
    });
  });
  client.on('associationReleased', () => report('released', { association: index }));
  client.on('abort', (a) => report('aborted', { association: index, source: a && a.source, reason: a && a.reason }));
  client.on('networkError', (e) => report('networkError', { association: index, message: e.message }));
  client.on('closed', () => {
    report('closed', { association: index });
    done();
  });
  client.send(plan.host || '127.0.0.1', plan.port, planned.calling || 'E2E', planned.called || 'WL', {
    connectTimeout: 10000,
    associationTimeout: plan.timeoutMs || 20000,
    pduTimeout: plan.timeoutMs || 20000,
  });
}

function main() {
  const plan = readPlan();
  const timer = setTimeout(() => {
    report('timeout', { ms: plan.timeoutMs || 20000 });
    finish(false);
  }, plan.timeoutMs || 20000);
  let index = 0;
  const next = () => {
    if (index >= plan.associations.length) {
      clearTimeout(timer);
      finish(true);
      return;
    }
    const current = index++;
    // The next association begins once this one's connection has closed.
    runAssociation(plan, current, () => setImmediate(next));
  };
  next();
}

try {
  main();
} catch (e) {
  report('scriptError', { message: e.message });
  finish(false);
}
