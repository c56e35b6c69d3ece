// The window's transport: the WebKit message handler out, the injected
// object's `receive` in (see README.md).
import { reportKeysReceived } from "./keysReceived";
import type { InjectedBridge, OutgoingMessage } from "./messages";
import type { BridgeTransport } from "./transport";

export interface WebkitHost {
  webkit?: { messageHandlers?: { korvane?: { postMessage(message: OutgoingMessage): void } } };
  __KORVANE_BRIDGE__?: InjectedBridge;
}

/** The native transport when the shell injected its object; null otherwise. */
export function nativeTransport(host: WebkitHost): BridgeTransport | null {
  const injected = host.__KORVANE_BRIDGE__;
  if (!injected || typeof injected.token !== "string") return null;
  const handler = host.webkit?.messageHandlers?.korvane;
  return {
    kind: "native",
    token: injected.token,
    post: handler ? (message) => handler.postMessage(message) : null,
    connect: (deliver) => {
      // Items queued before the page's bridge started wait in `pending`.
      const early = Array.isArray(injected.pending) ? injected.pending.splice(0) : [];
      injected.receive = (items) => deliver(items);
      deliver(early);
      // The shell orders the builder's clicks behind the keys typed before them (unanswered).
      const target = host as unknown as Partial<EventTarget>;
      if (handler && typeof target.addEventListener === "function") {
        reportKeysReceived(target as EventTarget, (count) =>
          handler.postMessage({
            token: injected.token,
            id: 0,
            cmd: "korvane_keys_received",
            args: JSON.stringify({ count }),
          }),
        );
      }
    },
  };
}
