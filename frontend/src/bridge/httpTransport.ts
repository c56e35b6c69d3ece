// The test transport: calls as POST /__ipc/invoke, events from the server-sent
// stream GET /__ipc/events, both on the loopback test server that serves the
// page. Present only when a test's init script set `__KORVANE_TEST_BRIDGE__`.
import type { OutgoingMessage } from "./messages";
import type { BridgeTransport } from "./transport";

export interface TestBridgeSettings {
  baseUrl: string;
  token: string;
}

export interface HttpHost {
  __KORVANE_TEST_BRIDGE__?: TestBridgeSettings;
  fetch?: typeof fetch;
  EventSource?: typeof EventSource;
}

function sendFailure(message: OutgoingMessage, why: string): unknown {
  return { id: message.id, ok: false, error: `Failed to send ${message.cmd}: ${why}` };
}

/** The http transport when the test set its settings; null otherwise. */
export function httpTransport(host: HttpHost): BridgeTransport | null {
  const settings = host.__KORVANE_TEST_BRIDGE__;
  if (!settings || typeof settings.baseUrl !== "string" || typeof settings.token !== "string") return null;
  const { token } = settings;
  const base = settings.baseUrl.replace(/\/$/, "");
  const doFetch = host.fetch?.bind(host);
  const Source = host.EventSource;
  let deliver: (items: unknown[]) => void = () => {};
  return {
    kind: "http",
    token,
    post: (message) => {
      if (!doFetch) throw new Error("this page has no fetch");
      // The arguments are JSON text already; they go out unchanged.
      const body = `{"id":${message.id},"cmd":${JSON.stringify(message.cmd)},"args":${message.args}}`;
      doFetch(`${base}/__ipc/invoke`, {
        method: "POST",
        headers: { Authorization: `Bearer ${token}`, "Content-Type": "application/json" },
        body,
      }).then(
        async (response) => {
          if (!response.ok) return deliver([sendFailure(message, `HTTP ${response.status} ${await response.text()}`)]);
          deliver([await response.json()]);
        },
        (error: unknown) => deliver([sendFailure(message, error instanceof Error ? error.message : String(error))]),
      );
    },
    connect: (to) => {
      deliver = to;
      if (!Source) throw new Error("this page has no EventSource");
      const events = new Source(`${base}/__ipc/events?token=${encodeURIComponent(token)}`);
      events.onmessage = (event: MessageEvent<string>) => {
        try {
          deliver([JSON.parse(event.data)]);
        } catch {
          // A malformed item is ignored, as on the native transport.
        }
      };
    },
  };
}
