// A loopback stand-in of the crash-report and analytics services for tests: records every
// request it receives (method, path, query, body unpacked) and answers each with what the
// clients need to carry on. It listens on 127.0.0.1 only.
import { createServer } from "node:http";
import { gunzipSync } from "node:zlib";

function decodeBody(buffer, url) {
  let bytes = buffer;
  if (url.searchParams.get("compression") === "gzip-js" || (bytes[0] === 0x1f && bytes[1] === 0x8b)) {
    try {
      bytes = gunzipSync(bytes);
    } catch {
      // Left as it came.
    }
  }
  return bytes.toString("utf8");
}

// The recorder packs the bulk of a recording as gzip data in latin-1 strings; unpacked here,
// so what the recording holds can be read.
function unpacked(value) {
  if (typeof value === "string" && value.startsWith("\x1f\x8b")) {
    try {
      return unpacked(JSON.parse(gunzipSync(Buffer.from(value, "latin1")).toString("utf8")));
    } catch {
      return value;
    }
  }
  if (Array.isArray(value)) return value.map(unpacked);
  if (value && typeof value === "object")
    return Object.fromEntries(Object.entries(value).map(([key, inner]) => [key, unpacked(inner)]));
  return value;
}

/** The session recording's records (rrweb's) in the snapshot events one request carries, unpacked. */
export function recordingRecords(request) {
  if (request.path !== "/s/" || request.method !== "POST") return [];
  const body = JSON.parse(request.body);
  const events = Array.isArray(body) ? body : (body.batch ?? [body]);
  return events
    .filter((event) => event.event === "$snapshot")
    .flatMap((event) => unpacked(event.properties.$snapshot_data));
}

/**
 * Starts the stand-in on a port of its own. Every request is answered with an empty JSON
 * object, except the analytics client's request for its project's settings, answered with
 * `remoteConfig`; cross-origin pages may read the answers.
 */
export async function startLoopbackIngest({ remoteConfig = {} } = {}) {
  const requests = [];
  const waiters = new Set();
  const server = createServer((request, response) => {
    const chunks = [];
    request.on("data", (chunk) => chunks.push(chunk));
    request.on("end", () => {
      const url = new URL(request.url ?? "/", "http://127.0.0.1");
      const entry = {
        method: request.method,
        path: url.pathname,
        query: url.searchParams,
        body: decodeBody(Buffer.concat(chunks), url),
      };
      if (request.method !== "OPTIONS") requests.push(entry);
      for (const waiter of waiters) waiter();
      const body = /^\/array\/[^/]+\/config/.test(url.pathname) ? remoteConfig : {};
      response.writeHead(200, {
        "Access-Control-Allow-Origin": request.headers.origin ?? "*",
        "Access-Control-Allow-Methods": "GET, POST, OPTIONS",
        "Access-Control-Allow-Headers": request.headers["access-control-request-headers"] ?? "*",
        "Content-Type": "application/json",
      });
      response.end(request.method === "OPTIONS" ? "" : JSON.stringify(body));
    });
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const port = server.address().port;
  return {
    port,
    origin: `http://127.0.0.1:${port}`,
    requests,
    /** Resolves with the first recorded request (now or later) that `match` accepts. */
    waitFor(match) {
      return new Promise((resolve) => {
        const check = () => {
          const found = requests.find(match);
          if (!found) return;
          waiters.delete(check);
          resolve(found);
        };
        waiters.add(check);
        check();
      });
    },
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}
