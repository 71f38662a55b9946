'use strict';
// An independent DICOM SCP for the network tests, built on dcmjs-dimse.
// It listens on 127.0.0.1 (a free port unless --port is given) and writes
// one JSON object per line on standard output for every event, the first
// being {"event":"listening","port":N}.  It ends when its standard input
// closes or on SIGTERM.
//
// Options:
//   --port N            port to listen on (default 0: any free one)
//   --max-pdu N         maximum PDU length announced in the A-ASSOCIATE-AC
//   --accept UID,...    abstract syntaxes accepted (default: Verification
//                       and Basic Grayscale Print Management Meta)
//   --ts UID,...        transfer syntaxes accepted, most preferred first
//                       (default: explicit then implicit VR little endian)
//   --reject R,S,C      reject every association with result R, source S
//                       and reason C
//   --abort-on-request  answer every association request with an A-ABORT
const dimse = require('dcmjs-dimse');

const { Scp, Dataset } = dimse;
const { CEchoResponse, NGetResponse } = dimse.responses;
const { Status } = dimse.constants;
const { report, reportRequest, answerContexts, parseOptions, list, serve } = require('./scpSupport');

dimse.log.setLevel('silent');

const options = {
  port: 0,
  maxPdu: undefined,
  accept: ['1.2.840.10008.1.1', '1.2.840.10008.5.1.1.9'],
  ts: ['1.2.840.10008.1.2.1', '1.2.840.10008.1.2'],
  reject: undefined,
  abortOnRequest: false,
};

parseOptions(process.argv.slice(2), {
  '--port': (value) => { options.port = parseInt(value(), 10); },
  '--max-pdu': (value) => { options.maxPdu = parseInt(value(), 10); },
  '--accept': (value) => { options.accept = list(value()); },
  '--ts': (value) => { options.ts = list(value()); },
  '--reject': (value) => { options.reject = value().split(',').map((s) => parseInt(s, 10)); },
  '--abort-on-request': () => { options.abortOnRequest = true; },
});

class TestScp extends Scp {
  constructor(socket, opts) {
    super(socket, opts);
    this.association = undefined;
    this.on('close', () => report('close'));
  }

  associationRequested(association) {
    this.association = association;
    const contexts = reportRequest(association);
    if (options.abortOnRequest) {
      this.sendAbort();
      return;
    }
    if (options.reject !== undefined) {
      this.sendAssociationReject(options.reject[0], options.reject[1], options.reject[2]);
      return;
    }
    if (options.maxPdu !== undefined) {
      association.setMaxPduLength(options.maxPdu);
    }
    answerContexts(association, contexts, options.accept, options.ts);
    this.sendAssociationAccept();
  }

  cEchoRequest(request, callback) {
    report('cEcho', { messageId: request.getMessageId() });
    const response = CEchoResponse.fromRequest(request);
    response.setStatus(Status.Success);
    callback(response);
  }

  // Answers with the printer attributes below, whatever was asked for; the
  // event names the requested object and attributes.
  nGetRequest(request, callback) {
    report('nGet', {
      messageId: request.getMessageId(),
      sopClass: request.getRequestedSopClassUid(),
      sopInstance: request.getRequestedSopInstanceUid(),
      attributes: request.getAttributeIdentifierList(),
    });
    const response = NGetResponse.fromRequest(request);
    response.setDataset(new Dataset({
      PrinterStatus: 'NORMAL',
      PrinterStatusInfo: 'NORMAL',
      PrinterName: 'FILM_PRINTER_2',
      Manufacturer: 'Test Peer Imaging',
    }));
    response.setStatus(Status.Success);
    callback(response);
  }

  associationReleaseRequested() {
    report('releaseRequested');
    this.sendAssociationReleaseResponse();
  }

  abort(source, reason) {
    report('abort', { source, reason });
  }
}

serve(TestScp, options.port);
