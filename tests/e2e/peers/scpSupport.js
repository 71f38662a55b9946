'use strict';
// What the SCP peers of the tests (scp.js, printscp.js) share: one JSON
// line per event on standard output, the report and the answer of an
// association request's presentation contexts, the command-line loop, and
// a server on 127.0.0.1 that ends when its standard input closes or on
// SIGTERM.
const dimse = require('dcmjs-dimse');

const { Server } = dimse;
const { PresentationContextResult } = dimse.constants;

function report(event, fields) {
  process.stdout.write(JSON.stringify(Object.assign({ event }, fields || {})) + '\n');
}

// Reports the request ("associationRequested" with its titles, maximum PDU
// and contexts) and answers its contexts.
function reportRequest(association) {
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
  return contexts;
}

// Accepts each context whose abstract syntax is in accept with the first
// transfer syntax of ts that it proposes, and refuses the others; answers
// the abstract syntaxes accepted.
function answerContexts(association, contexts, accept, ts) {
  const accepted = [];
  for (const c of contexts) {
    const context = association.getPresentationContext(c.id);
    const chosen = ts.find((t) => c.transferSyntaxes.includes(t));
    if (!accept.includes(c.abstractSyntax)) {
      context.setResult(PresentationContextResult.RejectAbstractSyntaxNotSupported);
    } else if (chosen === undefined) {
      context.setResult(PresentationContextResult.RejectTransferSyntaxesNotSupported);
    } else {
      context.setResult(PresentationContextResult.Accept, chosen);
      accepted.push(c.abstractSyntax);
    }
  }
  return accepted;
}

// Runs handlers[option](value) for each command-line option; value() takes
// the option's value.
function parseOptions(args, handlers) {
  for (let i = 0; i < args.length; i++) {
    const handler = handlers[args[i]];
    if (handler === undefined) {
      throw new Error(`unknown option ${args[i]}`);
    }
    const value = () => {
      if (i + 1 >= args.length) {
        throw new Error(`${args[i]} needs a value`);
      }
      return args[++i];
    };
    handler(value);
  }
}

function list(text) {
  return text.split(',').filter((s) => s.length > 0);
}

// Serves the SCP class on 127.0.0.1:port (0: any free one), reporting
// "listening" with the port.
function serve(ScpClass, port) {
  const server = new Server(ScpClass);
  server.on('networkError', (e) => report('networkError', { message: e.message }));
  server.on('listening', () => report('listening', { port: server.server.address().port }));
  // The options object reaches net.Server.listen as it is, so that the
  // server is bound to the loopback address only.
  server.listen({ port, host: '127.0.0.1' });
  const stop = () => {
    server.close();
    process.exit(0);
  };
  process.stdin.on('end', stop);
  process.stdin.on('close', stop);
  process.stdin.resume();
  process.on('SIGTERM', stop);
}

module.exports = { report, reportRequest, answerContexts, parseOptions, list, serve };
