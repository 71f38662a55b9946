'use strict';
// An independent DICOM print SCP (a film printer) for the end-to-end tests,
// built on dcmjs-dimse.  It listens on 127.0.0.1 (a free port unless --port
// is given) and writes one JSON object per line on standard output for
// every event, the first being {"event":"listening","port":N}.  Every
// request is reported with its data set ("nGet", "nCreate", "nSet",
// "nAction", "nDelete"; binary values as {"bytes":N}), every answer to an
// N-EVENT-REPORT of its own as "eventReportAnswered".  It ends when its
// standard input closes or on SIGTERM.
//
// It answers N-GET of the printer with its attributes, N-CREATE of a film
// session, film box or presentation LUT with the attributes received and
// the instance UID (the requester's or a new one), a film box N-CREATE also
// with the referenced image boxes (as many as the ImageDisplayFormat
// "STANDARD\C,R", "ROW\..." or "COL\..." asks) and, when Basic Annotation
// Box was accepted, referenced annotation boxes (reported as
// "filmBoxCreated" with the instance UIDs of both, in position order);
// N-SET, N-ACTION and N-DELETE with success.
//
// Options (CMD is nGet, nCreate, nSet, nAction or nDelete; CMD#N names only
// the N-th request of that command, counted from 1, CMD alone every one):
//   --port N              port to listen on (default 0: any free one)
//   --max-pdu N           maximum PDU length announced in the A-ASSOCIATE-AC
//   --accept UID,...      abstract syntaxes accepted (default: Basic
//                         Grayscale Print Management Meta)
//   --presentation-lut    also accept Presentation LUT
//   --annotation-box      also accept Basic Annotation Box
//   --ts UID,...          transfer syntaxes accepted, most preferred first
//                         (default: explicit then implicit VR little endian)
//   --reject R,S,C        reject every association (result, source, reason)
//   --image-boxes N       image boxes returned by a film box N-CREATE, in
//                         place of the count its display format asks
//   --annotation-boxes N  annotation boxes returned (default 2)
//   --status CMD=HEX      answer with this status (no data set unless it is
//                         0x0000 or a warning 0xBxxx)
//   --event CMD=TYPE      before answering, send N-EVENT-REPORTs of the
//                         printer with this event type (1 normal, 2 warning
//                         with PrinterStatusInfo, 3 failure with it) and
//                         wait for each answer
//   --events N            N-EVENT-REPORTs sent for each --event (default 1)
//   --delay CMD=MS        answer after MS milliseconds
//   --abort CMD           abort the association in place of the answer
//                         (reported as "abortSent")
//   --save DIR            write the image of every image box N-SET to
//                         DIR/imagebox-<K>.dcm (K counts from 1) and name the
//                         file with rows, columns and bits in its event
const path = require('path');
const dimse = require('dcmjs-dimse');

const { Scp, Dataset } = dimse;
const { NGetResponse, NCreateResponse, NSetResponse, NActionResponse, NDeleteResponse } = dimse.responses;
const { NEventReportRequest } = dimse.requests;
const { Status } = dimse.constants;
const { report, reportRequest, answerContexts, parseOptions, list, serve } = require('./scpSupport');

dimse.log.setLevel('silent');

const META = '1.2.840.10008.5.1.1.9';
const PRESENTATION_LUT = '1.2.840.10008.5.1.1.23';
const ANNOTATION_BOX = '1.2.840.10008.5.1.1.15';
const FILM_BOX = '1.2.840.10008.5.1.1.2';
const IMAGE_BOX = '1.2.840.10008.5.1.1.4';
const PRINTER = '1.2.840.10008.5.1.1.16';
const PRINTER_INSTANCE = '1.2.840.10008.5.1.1.17';
const COMMANDS = ['nGet', 'nCreate', 'nSet', 'nAction', 'nDelete'];

const options = {
  port: 0,
  maxPdu: undefined,
  accept: [META],
  ts: ['1.2.840.10008.1.2.1', '1.2.840.10008.1.2'],
  reject: undefined,
  imageBoxes: undefined,
  annotationBoxes: 2,
  status: [],
  event: [],
  events: 1,
  delay: [],
  abort: [],
  save: undefined,
};

// "CMD[#N]=VALUE" into {command, nth (0: every), value}.
function perCommand(text, parseValue) {
  const m = /^([A-Za-z]+)(?:#(\d+))?=(.+)$/.exec(text);
  if (!m || !COMMANDS.includes(m[1])) {
    throw new Error(`bad per-command option ${text}`);
  }
  return { command: m[1], nth: m[2] ? parseInt(m[2], 10) : 0, value: parseValue(m[3]) };
}

parseOptions(process.argv.slice(2), {
  '--port': (value) => { options.port = parseInt(value(), 10); },
  '--max-pdu': (value) => { options.maxPdu = parseInt(value(), 10); },
  '--accept': (value) => { options.accept = list(value()); },
  '--presentation-lut': () => { options.accept.push(PRESENTATION_LUT); },
  '--annotation-box': () => { options.accept.push(ANNOTATION_BOX); },
  '--ts': (value) => { options.ts = list(value()); },
  '--reject': (value) => { options.reject = value().split(',').map((s) => parseInt(s, 10)); },
  '--image-boxes': (value) => { options.imageBoxes = parseInt(value(), 10); },
  '--annotation-boxes': (value) => { options.annotationBoxes = parseInt(value(), 10); },
  '--status': (value) => { options.status.push(perCommand(value(), (v) => parseInt(v, 16))); },
  '--event': (value) => { options.event.push(perCommand(value(), (v) => parseInt(v, 10))); },
  '--events': (value) => { options.events = parseInt(value(), 10); },
  '--delay': (value) => { options.delay.push(perCommand(value(), (v) => parseInt(v, 10))); },
  '--abort': (value) => { options.abort.push(perCommand(`${value()}=1`, (v) => parseInt(v, 10))); },
  '--save': (value) => { options.save = value(); },
});

// A data set's elements for JSON: binary values by their length.
function plain(value) {
  if (value instanceof ArrayBuffer) {
    return { bytes: value.byteLength };
  }
  if (ArrayBuffer.isView(value)) {
    return { bytes: value.byteLength };
  }
  if (Array.isArray(value)) {
    if (value.length > 0 && value.every((v) => v instanceof ArrayBuffer || ArrayBuffer.isView(v))) {
      return { bytes: value.reduce((n, v) => n + v.byteLength, 0) };
    }
    return value.map(plain);
  }
  if (value !== null && typeof value === 'object') {
    const out = {};
    for (const key of Object.keys(value)) {
      if (key !== '_vrMap') {
        out[key] = plain(value[key]);
      }
    }
    return out;
  }
  return value;
}

function elementsOf(request) {
  const dataset = request.getDataset();
  return dataset ? dataset.getElements() : undefined;
}

// The number of image boxes a film box display format asks for.
function imageBoxCount(format) {
  // dcmjs hands a value with backslashes over as its parts.
  const text = Array.isArray(format) ? format.join('\\') : String(format || '');
  let m = /^STANDARD\\(\d+),(\d+)$/.exec(text);
  if (m) {
    return parseInt(m[1], 10) * parseInt(m[2], 10);
  }
  m = /^(ROW|COL)\\([\d,]+)$/.exec(text);
  if (m) {
    return m[2].split(',').reduce((n, v) => n + parseInt(v, 10), 0);
  }
  return 1;
}

function matching(list, command, count) {
  return list.find((o) => o.command === command && (o.nth === 0 || o.nth === count));
}

let savedImages = 0;

class PrintScp extends Scp {
  constructor(socket, opts) {
    super(socket, opts);
    this.counts = {};
    this.annotationAccepted = false;
    this.on('close', () => report('close'));
  }

  associationRequested(association) {
    const contexts = reportRequest(association);
    if (options.reject !== undefined) {
      this.sendAssociationReject(options.reject[0], options.reject[1], options.reject[2]);
      return;
    }
    if (options.maxPdu !== undefined) {
      association.setMaxPduLength(options.maxPdu);
    }
    const accepted = answerContexts(association, contexts, options.accept, options.ts);
    this.annotationAccepted = accepted.includes(ANNOTATION_BOX);
    this.sendAssociationAccept();
  }

  // Counts the request, reports it, then answers through the options:
  // events first, then the delay, then the response with its status.
  handle(command, request, fields, makeResponse, callback) {
    const count = (this.counts[command] || 0) + 1;
    this.counts[command] = count;
    report(command, Object.assign({ messageId: request.getMessageId(), count }, fields));
    const status = matching(options.status, command, count);
    const event = matching(options.event, command, count);
    const delay = matching(options.delay, command, count);
    if (matching(options.abort, command, count)) {
      report('abortSent', { command, count });
      this.sendAbort(0, 0);
      this.close();
      return;
    }
    const answer = () => {
      const response = makeResponse(status === undefined ? Status.Success : status.value);
      const s = response.getStatus();
      if (s !== 0 && (s & 0xf000) !== 0xb000) {
        response.setDataset(undefined);
      }
      callback(response);
    };
    const afterEvents = () => (delay ? setTimeout(answer, delay.value) : answer());
    if (event) {
      this.sendEvents(event.value, options.events, afterEvents);
    } else {
      afterEvents();
    }
  }

  sendEvents(type, left, done) {
    if (left <= 0) {
      done();
      return;
    }
    const request = new NEventReportRequest(PRINTER, PRINTER_INSTANCE, type, META);
    if (type !== 1) {
      request.setDataset(new Dataset({ PrinterStatusInfo: type === 2 ? 'SUPPLY LOW' : 'FILM JAM' }));
    }
    request.on('response', (response) => {
      report('eventReportAnswered', {
        messageId: response.getMessageIdBeingRespondedTo(),
        status: response.getStatus(),
        eventTypeId: response.getEventTypeId(),
      });
      this.sendEvents(type, left - 1, done);
    });
    this.sendRequests(request);
  }

  nGetRequest(request, callback) {
    const fields = {
      sopClass: request.getRequestedSopClassUid(),
      sopInstance: request.getRequestedSopInstanceUid(),
      attributes: request.getAttributeIdentifierList(),
    };
    this.handle('nGet', request, fields, (status) => {
      const response = NGetResponse.fromRequest(request);
      response.setAffectedSopInstanceUid(request.getRequestedSopInstanceUid());
      if (request.getRequestedSopClassUid() === PRINTER) {
        response.setDataset(new Dataset({
          PrinterStatus: 'NORMAL',
          PrinterStatusInfo: 'NORMAL',
          PrinterName: 'FILM_PRINTER_2',
          Manufacturer: 'Test Peer Imaging',
        }));
      }
      response.setStatus(status);
      return response;
    }, callback);
  }

  nCreateRequest(request, callback) {
    const sopClass = request.getAffectedSopClassUid();
    const requested = request.getAffectedSopInstanceUid();
    const elements = elementsOf(request);
    const fields = { sopClass, sopInstance: requested, dataset: plain(elements) };
    this.handle('nCreate', request, fields, (status) => {
      const response = NCreateResponse.fromRequest(request);
      response.setAffectedSopInstanceUid(requested || Dataset.generateDerivedUid());
      const attributes = Object.assign({}, elements || {});
      if (sopClass === FILM_BOX) {
        const boxes = options.imageBoxes !== undefined ? options.imageBoxes
          : imageBoxCount(attributes.ImageDisplayFormat);
        attributes.ReferencedImageBoxSequence = [];
        for (let k = 0; k < boxes; k++) {
          attributes.ReferencedImageBoxSequence.push({
            ReferencedSOPClassUID: IMAGE_BOX,
            ReferencedSOPInstanceUID: Dataset.generateDerivedUid(),
          });
        }
        if (this.annotationAccepted) {
          attributes.ReferencedBasicAnnotationBoxSequence = [];
          for (let k = 0; k < options.annotationBoxes; k++) {
            attributes.ReferencedBasicAnnotationBoxSequence.push({
              ReferencedSOPClassUID: ANNOTATION_BOX,
              ReferencedSOPInstanceUID: Dataset.generateDerivedUid(),
            });
          }
        }
        const uids = (items) => (items || []).map((i) => i.ReferencedSOPInstanceUID);
        report('filmBoxCreated', {
          imageBoxes: uids(attributes.ReferencedImageBoxSequence),
          annotationBoxes: uids(attributes.ReferencedBasicAnnotationBoxSequence),
        });
      }
      if (Object.keys(attributes).length > 0) {
        response.setDataset(new Dataset(attributes));
      }
      response.setStatus(status);
      return response;
    }, callback);
  }

  nSetRequest(request, callback) {
    const sopClass = request.getRequestedSopClassUid();
    const sopInstance = request.getRequestedSopInstanceUid();
    const elements = elementsOf(request);
    const fields = { sopClass, sopInstance, dataset: plain(elements) };
    if (options.save && sopClass === IMAGE_BOX && elements) {
      Object.assign(fields, this.saveImage(sopInstance, elements));
    }
    this.handle('nSet', request, fields, (status) => {
      const response = NSetResponse.fromRequest(request);
      response.setAffectedSopInstanceUid(sopInstance);
      response.setStatus(status);
      return response;
    }, callback);
  }

  // The image of an image box as a DICOM file of its own.
  saveImage(sopInstance, elements) {
    const items = elements.BasicGrayscaleImageSequence;
    const image = Array.isArray(items) && items.length > 0 ? items[0] : undefined;
    if (!image) {
      return { saveError: 'no BasicGrayscaleImageSequence item' };
    }
    savedImages += 1;
    const file = path.join(options.save, `imagebox-${savedImages}.dcm`);
    const attributes = Object.assign({}, image, {
      SOPClassUID: IMAGE_BOX,
      SOPInstanceUID: sopInstance,
      ImageBoxPosition: elements.ImageBoxPosition,
    });
    attributes._vrMap = { PixelData: image.BitsAllocated > 8 ? 'OW' : 'OB' };
    const saved = {
      rows: image.Rows,
      columns: image.Columns,
      bitsAllocated: image.BitsAllocated,
      bitsStored: image.BitsStored,
      pixelBytes: plain(image.PixelData).bytes,
    };
    try {
      new Dataset(attributes, '1.2.840.10008.1.2.1').toFile(file);
      saved.file = file;
    } catch (e) {
      saved.saveError = e.message;
    }
    return saved;
  }

  nActionRequest(request, callback) {
    const fields = {
      sopClass: request.getRequestedSopClassUid(),
      sopInstance: request.getRequestedSopInstanceUid(),
      actionTypeId: request.getActionTypeId(),
      dataset: plain(elementsOf(request)),
    };
    this.handle('nAction', request, fields, (status) => {
      const response = NActionResponse.fromRequest(request);
      response.setAffectedSopInstanceUid(request.getRequestedSopInstanceUid());
      response.setStatus(status);
      return response;
    }, callback);
  }

  nDeleteRequest(request, callback) {
    const fields = {
      sopClass: request.getRequestedSopClassUid(),
      sopInstance: request.getRequestedSopInstanceUid(),
    };
    this.handle('nDelete', request, fields, (status) => {
      const response = NDeleteResponse.fromRequest(request);
      response.setAffectedSopInstanceUid(request.getRequestedSopInstanceUid());
      response.setStatus(status);
      return response;
    }, callback);
  }

  associationReleaseRequested() {
    report('releaseRequested');
    this.sendAssociationReleaseResponse();
  }

  abort(source, reason) {
    report('abort', { source, reason });
  }
}

serve(PrintScp, options.port);
