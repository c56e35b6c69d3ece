// Long-lived subscriptions to backend events, and the one safe way to drop them.
import { bridge, type EventEnvelope } from "../bridge/bridge";

export type UnlistenFn = () => void | Promise<unknown>;

/** Calls an unlisten function; a throw or a rejection is swallowed. */
export function safeUnlisten(unlisten: UnlistenFn | null | undefined): void {
  if (!unlisten) return;
  try {
    const result = unlisten();
    if (result && typeof (result as Promise<unknown>).then === "function") {
      (result as Promise<unknown>).then(undefined, () => {});
    }
  } catch {
    // The listener is gone either way.
  }
}

/**
 * Subscribes to a backend event; resolves once the shell holds the
 * subscription. The unlisten function works once; later calls do nothing.
 */
export async function listenEvent<T = unknown>(
  event: string,
  handler: (envelope: EventEnvelope<T>) => void,
): Promise<() => void> {
  const target = bridge();
  const eventId = await target.listen<T>(event, handler);
  let done = false;
  return () => {
    if (done) return;
    done = true;
    safeUnlisten(() => target.unlisten(event, eventId));
  };
}
