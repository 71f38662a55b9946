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

const { Server, Scp, Dataset } = dimse;
const { CEchoResponse, NGetResponse } = dimse.responses;
const { Status, PresentationContextResult } = dimse.constants;

dimse.log.setLevel('silent');

const options = {
  port: 0,
  maxPdu: undefined,
  accept: ['1.2.840.10008.1.1', '1.2.840.10008.5.1.1.9'],
  ts: ['1.2.840.10008.1.2.1', '1.2.840.10008.1.2'],
  reject: undefined,
  abortOnRequest: false,
};

const args = process.argv.slice(2);
for (let i = 0; i < args.length; i++) {
  const value = () => {
    if (i + 1 >= args.length) {
      throw new Error(`${args[i]} needs a value`);
    }
    return args[++i];
  };
  switch (args[i]) {
    case '--port': options.port = parseInt(value(), 10); break;
    case '--max-pdu': options.maxPdu = parseInt(value(), 10); break;
    case '--accept': options.accept = value().split(',').filter((s) => s.length > 0); break;
    case '--ts': options.ts = value().split(',').filter((s) => s.length > 0); break;
    case '--reject': options.reject = value().split(',').map((s) => parseInt(s, 10)); break;
    case '--abort-on-request': options.abortOnRequest = true; break;
    default: throw new Error(`unknown option ${args[i]}`);
  }
}

function report(event, fields) {
  process.stdout.write(JSON.stringify(Object.assign({ event }, fields || {})) + '\n');
}

class TestScp extends Scp {
  constructor(socket, opts) {
    super(socket, opts);
    this.association = undefined;
    this.on('close', () => report('close'));
  }

  associationRequested(association) {
    this.association = association;
    const contexts = association.getPresentationContexts().map((c) => {
      const context = association.getPresentationContext(c.id);
      return {
        id: c.id,
        abstractSyntax: context.getAbstractSyntaxUid(),
        transferSyntaxes: context.getTransferSyntaxUids(),
      };
    });
    report('associationRequested', {
      callingAe: association.getCallingAeTitle(),
      calledAe: association.getCalledAeTitle(),
      maxPdu: association.getMaxPduLength(),
      contexts,
    });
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
    for (const c of contexts) {
      const context = association.getPresentationContext(c.id);
      if (!options.accept.includes(c.abstractSyntax)) {
        context.setResult(PresentationContextResult.RejectAbstractSyntaxNotSupported);
        continue;
      }
      const chosen = options.ts.find((ts) => c.transferSyntaxes.includes(ts));
      if (chosen === undefined) {
        context.setResult(PresentationContextResult.RejectTransferSyntaxesNotSupported);
      } else {
        context.setResult(PresentationContextResult.Accept, chosen);
      }
    }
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

const server = new Server(TestScp);
server.on('networkError', (e) => report('networkError', { message: e.message }));
server.on('listening', () => report('listening', { port: server.server.address().port }));
// The options object reaches net.Server.listen as it is, so that the
// server is bound to the loopback address only.
server.listen({ port: options.port, host: '127.0.0.1' });

function stop() {
  server.close();
  process.exit(0);
}
process.stdin.on('end', stop);
process.stdin.on('close', stop);
process.stdin.resume();
process.on('SIGTERM', stop);
