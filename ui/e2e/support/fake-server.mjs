// A fake remote server for the page's end-to-end tests: Node http on 127.0.0.1, CORS for the
// page's origin, multipart bodies parsed by busboy, every request recorded in arrival order.
//
//   const server = await startFakeServer((request) => kestruneSuccess([]));
//   server.url            // "http://127.0.0.1:PORT"
//   server.requests       // [{ method, path, headers, json, text, parts }] (preflights not included)
//   server.respond = ...  // swap the handler between steps
//   await server.close();
//
// A handler gets the recorded request and answers { status, json } or { status, text, type },
// or null/undefined for 404; it may be async. { destroy: true } drops the connection unanswered.
// Any answer may add { headers } (a redirect's Location, say); { status, endless: true } sends a
// body without end until the client stops reading, and records in the request's `bytesSent`
// how much it wrote (capped at ENDLESS_CAP, so a client that never stops still ends); with
// { holdAt: bytes, release: promise } it stops writing at that many bytes, and once the promise
// settles waits for the client to close the connection and records `closedByClient` (true, or
// false when the connection was still open ENDLESS_WAIT_MS later), without writing more.
// The option { takeOver(request, response, cors) } sees each request (but preflights) first, its
// body still unread; when it answers true, the request is its own: nothing else is done with it.

import { createServer } from "node:http";
import busboy from "busboy";

export const PAGE_ORIGIN = "vellomar://localhost";

/** The Kestrune's answer to a request that succeeded: its envelope around the data. */
export function kestruneSuccess(data) {
  return { status: 200, json: { success: true, data } };
}

function corsHeaders(origin) {
  return {
    "Access-Control-Allow-Origin": origin ?? PAGE_ORIGIN,
    "Access-Control-Allow-Methods": "GET, POST, PUT, DELETE, OPTIONS",
    "Access-Control-Allow-Headers": "ApiKey, X-Client, Content-Type",
    "Access-Control-Max-Age": "0",
    Vary: "Origin",
  };
}

function readBody(request) {
  return new Promise((done, fail) => {
    const chunks = [];
    request.on("data", (chunk) => chunks.push(chunk));
    request.on("end", () => done(Buffer.concat(chunks)));
    request.on("error", fail);
  });
}

/** The parts of a multipart body in their order: { name, filename, type, data (Buffer) | value }. */
function readParts(request) {
  return new Promise((done, fail) => {
    const parts = [];
    const parser = busboy({ headers: request.headers, preservePath: true, limits: { fileSize: Infinity } });
    parser.on("file", (name, stream, info) => {
      const part = { name, filename: info.filename, type: info.mimeType, data: null };
      parts.push(part);
      const chunks = [];
      stream.on("data", (chunk) => chunks.push(chunk));
      stream.on("end", () => {
        part.data = Buffer.concat(chunks);
      });
    });
    parser.on("field", (name, value, info) => parts.push({ name, value, type: info.mimeType }));
    parser.on("close", () => done(parts));
    parser.on("error", fail);
    request.pipe(parser);
  });
}

export const ENDLESS_CAP = 1024 * 1024 * 1024;

/** Writes a JSON list that never closes, about 1 MiB at a time, until the client goes away or the cap. */
const ENDLESS_WAIT_MS = 120000;

async function writeEndless(response, recorded, { holdAt = Infinity, release } = {}) {
  const chunk = Buffer.from('"0123456789abcde",'.repeat(64 * 1024));
  response.write("[");
  let sent = 1;
  let gone = false;
  response.on("close", () => {
    gone = true;
  });
  let held = false;
  while (!gone && sent < ENDLESS_CAP) {
    if (!held && sent >= holdAt) {
      held = true;
      const closed = new Promise((done) => (gone ? done() : response.once("close", done)));
      await Promise.race([release, closed]);
      let timer;
      const late = new Promise((done) => (timer = setTimeout(done, ENDLESS_WAIT_MS)));
      await Promise.race([closed, late]);
      clearTimeout(timer);
      recorded.closedByClient = gone;
      break;
    }
    sent += chunk.length;
    if (!response.write(chunk)) {
      await new Promise((done) => {
        const resume = () => {
          response.off("drain", resume);
          response.off("close", resume);
          done();
        };
        response.on("drain", resume);
        response.on("close", resume);
      });
    }
  }
  response.end();
  return sent;
}

export async function startFakeServer(respond = () => null, { allowedOrigin = PAGE_ORIGIN, takeOver } = {}) {
  const state = { requests: [], preflights: [], respond };
  const server = createServer(async (request, response) => {
    const url = new URL(request.url, "http://127.0.0.1");
    const cors = corsHeaders(allowedOrigin);
    if (request.method === "OPTIONS") {
      state.preflights.push({ path: url.pathname, headers: request.headers });
      response.writeHead(204, cors).end();
      return;
    }
    if (takeOver?.(request, response, cors)) return;
    const recorded = {
      method: request.method,
      path: url.pathname + url.search,
      rawPath: request.url,
      headers: request.headers,
      json: undefined,
      text: undefined,
      parts: undefined,
    };
    try {
      if ((request.headers["content-type"] ?? "").startsWith("multipart/form-data")) {
        recorded.parts = await readParts(request);
      } else {
        const body = await readBody(request);
        recorded.text = body.toString("utf8");
        if ((request.headers["content-type"] ?? "").includes("json") && recorded.text !== "") {
          recorded.json = JSON.parse(recorded.text);
        }
      }
    } catch (error) {
      recorded.error = String(error);
    }
    state.requests.push(recorded);

    let answer;
    try {
      answer = await state.respond(recorded);
    } catch (error) {
      answer = { status: 500, text: String(error) };
    }
    if (answer?.destroy) {
      request.socket.destroy();
      return;
    }
    if (!answer) answer = { status: 404, text: "" };
    if (answer.delayMs) await new Promise((done) => setTimeout(done, answer.delayMs));
    if (answer.endless) {
      response.writeHead(answer.status ?? 200, { ...cors, "Content-Type": "application/json", ...answer.headers });
      recorded.bytesSent = await writeEndless(response, recorded, answer);
    } else if ("json" in answer) {
      response.writeHead(answer.status ?? 200, { ...cors, "Content-Type": "application/json", ...answer.headers });
      response.end(JSON.stringify(answer.json));
    } else {
      response.writeHead(answer.status ?? 200, {
        ...cors,
        "Content-Type": answer.type ?? "text/plain",
        ...answer.headers,
      });
      response.end(answer.text ?? "");
    }
  });
  await new Promise((done) => server.listen(0, "127.0.0.1", done));
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}`,
    port,
    get requests() {
      return state.requests;
    },
    get preflights() {
      return state.preflights;
    },
    set respond(handler) {
      state.respond = handler;
    },
    clear() {
      state.requests.length = 0;
      state.preflights.length = 0;
    },
    close() {
      server.closeAllConnections?.();
      return new Promise((done) => server.close(() => done()));
    },
  };
}

/** A port on 127.0.0.1 that nothing listens on (for "not reachable" cases). */
export async function closedPort() {
  const server = createServer();
  await new Promise((done) => server.listen(0, "127.0.0.1", done));
  const { port } = server.address();
  await new Promise((done) => server.close(done));
  return port;
}
