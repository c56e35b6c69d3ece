// What the bridge needs from whatever carries its messages: a token, a way to
// post one call, and a feed of the items that come back (replies, events,
// channel messages), in order per feed.
import type { OutgoingMessage } from "./messages";

export interface BridgeTransport {
  readonly kind: "native" | "http";
  readonly token: string;
  /** Null when the page cannot send (the injected object without its handler). */
  readonly post: ((message: OutgoingMessage) => void) | null;
  /** Starts handing batches of items to `deliver`; called once. */
  connect(deliver: (items: unknown[]) => void): void;
}
