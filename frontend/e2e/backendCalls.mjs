// The test back end's loopback protocol as the page's transport speaks it, from node: a
// command (POST /__ipc/invoke with the bearer token) and the event stream (/__ipc/events).
// For scripts that drive a back end without a browser (benches, the two-window tests).

/** The reply as the page gets it: {ok: true, value} or {ok: false, error}. */
export async function invokeBackend(backend, cmd, args = {}) {
  const response = await fetch(`${backend.baseUrl}/__ipc/invoke`, {
    method: "POST",
    headers: { Authorization: `Bearer ${backend.token}`, "Content-Type": "application/json" },
    body: JSON.stringify({ id: 0, cmd, args }),
  });
  return response.json();
}

/**
 * Reads the event stream until `signal` aborts it, handing each event to `take` as
 * {event, payload} (a payload sent as JSON text parsed); resolves once the stream is open.
 */
export async function readBackendEvents(backend, signal, take) {
  const response = await fetch(`${backend.baseUrl}/__ipc/events?token=${backend.token}`, { signal });
  const decoder = new TextDecoder();
  let pending = "";
  let opened;
  const open = new Promise((done) => (opened = done));
  (async () => {
    try {
      for await (const chunk of response.body) {
        opened();
        pending += decoder.decode(chunk, { stream: true });
        let end;
        while ((end = pending.indexOf("\n\n")) >= 0) {
          const block = pending.slice(0, end);
          pending = pending.slice(end + 2);
          for (const line of block.split("\n")) {
            if (!line.startsWith("data:")) continue;
            const item = JSON.parse(line.slice(5));
            const payload = typeof item.payload === "string" ? JSON.parse(item.payload) : item.payload;
            take({ event: item.event, payload });
          }
        }
      }
    } catch (error) {
      if (error.name !== "AbortError") throw error;
    }
  })();
  await open;
}

/**
 * Keeps what terminal sessions said (the first 4 KiB of each, in `outputs` by session id) and
 * which ended (`exits`), from one event of the stream.
 */
export function keepSessionEvent({ outputs, exits }, { event, payload }) {
  if (event === "pty:output" && payload?.sessionId) {
    const said = outputs.get(payload.sessionId) ?? "";
    if (said.length < 4096)
      outputs.set(payload.sessionId, said + Buffer.from(payload.data ?? "", "base64").toString("latin1"));
  } else if (event === "pty:exit" && payload?.sessionId) {
    exits.add(payload.sessionId);
  }
}
