// The page's end of the backend bridge: numbered calls out, ordered batches of
// replies, events and channel messages in, over whichever transport the page
// finds at boot: the window's native one or the browser tests' http one.
import { httpTransport, type HttpHost } from "./httpTransport";
import { nativeTransport, type WebkitHost } from "./nativeTransport";
import type { OutgoingMessage } from "./messages";
import type { BridgeTransport } from "./transport";

export type { InjectedBridge, OutgoingMessage } from "./messages";

export type BridgeItem =
  | { id: number; ok: true; value: unknown }
  | { id: number; ok: false; error: unknown }
  | { event: string; payload: unknown }
  | { channel: number; message: unknown };

export interface EventEnvelope<T = unknown> {
  event: string;
  id: number;
  payload: T;
}

export type EventHandler<T = unknown> = (envelope: EventEnvelope<T>) => void;

export const BRIDGE_UNAVAILABLE = "The korvane bridge is not available";
export const NO_BACKEND_BRIDGE = "no backend bridge";

type Waiting = {
  resolve: (value: unknown) => void;
  reject: (error: unknown) => void;
  // Runs in batch order, before the promise settles, for callers whose state
  // must change exactly at the reply (event subscriptions).
  onValue?: (value: unknown) => void;
};

export class Channel<T = unknown> {
  onmessage: (message: T) => void = () => {};
  constructor(readonly id: number) {}
  toJSON(): string {
    return `__CHANNEL__:${this.id}`;
  }
}

export class Bridge {
  private nextId = 1;
  private nextHandler = 1;
  private nextChannel = 1;
  private readonly waiting = new Map<number, Waiting>();
  private readonly listeners = new Map<string, Map<number, EventHandler>>();
  private readonly channels = new Map<number, Channel>();

  constructor(
    private readonly token: string | null,
    private readonly post: ((message: OutgoingMessage) => void) | null,
  ) {}

  get available(): boolean {
    return this.token !== null && this.post !== null;
  }

  invoke<T = unknown>(cmd: string, args?: Record<string, unknown>): Promise<T> {
    return this.call(cmd, args) as Promise<T>;
  }

  /** Subscribes `handler` to `event`; resolves to the listener id. */
  listen<T = unknown>(event: string, handler: EventHandler<T>): Promise<number> {
    const args = { event, target: { kind: "Any" }, handler: this.nextHandler++ };
    return this.call("plugin:event|listen", args, (value) => {
      if (typeof value !== "number") return;
      let byId = this.listeners.get(event);
      if (!byId) this.listeners.set(event, (byId = new Map()));
      byId.set(value, handler as EventHandler);
    }).then((value) => {
      if (typeof value !== "number") throw `plugin:event|listen answered ${JSON.stringify(value)}`;
      return value;
    });
  }

  /** Stops delivery at once; the shell is told afterwards. */
  unlisten(event: string, eventId: number): Promise<unknown> {
    const byId = this.listeners.get(event);
    if (byId) {
      byId.delete(eventId);
      if (byId.size === 0) this.listeners.delete(event);
    }
    return this.call("plugin:event|unlisten", { event, eventId });
  }

  channel<T = unknown>(): Channel<T> {
    const channel = new Channel<T>(this.nextChannel++);
    this.channels.set(channel.id, channel as Channel);
    return channel;
  }

  closeChannel(channel: { readonly id: number }): void {
    this.channels.delete(channel.id);
  }

  listenerCount(event: string): number {
    return this.listeners.get(event)?.size ?? 0;
  }

  /** Handles one batch from the shell, item by item in order. */
  receive(items: unknown): void {
    if (!Array.isArray(items)) return;
    for (const item of items) this.receiveOne(item);
  }

  private receiveOne(item: unknown): void {
    if (typeof item !== "object" || item === null) return;
    const record = item as Record<string, unknown>;
    if (typeof record.id === "number" && typeof record.ok === "boolean") {
      const entry = this.waiting.get(record.id);
      if (!entry) return;
      this.waiting.delete(record.id);
      if (record.ok) {
        try {
          entry.onValue?.(record.value);
        } finally {
          entry.resolve(record.value);
        }
      } else {
        entry.reject(record.error);
      }
    } else if (typeof record.event === "string") {
      const byId = this.listeners.get(record.event);
      if (!byId) return;
      for (const [id, handler] of [...byId]) {
        // A handler removed by an earlier handler of this same event is skipped.
        if (!byId.has(id)) continue;
        try {
          handler({ event: record.event, id, payload: record.payload });
        } catch (error) {
          // One failing listener must not starve the rest of the batch.
          setTimeout(() => {
            throw error;
          });
        }
      }
    } else if (typeof record.channel === "number") {
      const channel = this.channels.get(record.channel);
      if (!channel) return;
      try {
        channel.onmessage(record.message);
      } catch (error) {
        setTimeout(() => {
          throw error;
        });
      }
    }
  }

  private call(
    cmd: string,
    args: Record<string, unknown> | undefined,
    onValue?: (value: unknown) => void,
  ): Promise<unknown> {
    return new Promise((resolve, reject) => {
      if (this.token === null || this.post === null) {
        reject(BRIDGE_UNAVAILABLE);
        return;
      }
      const id = this.nextId++;
      let text: string;
      try {
        text = JSON.stringify(args ?? {});
      } catch (error) {
        reject(`Failed to send ${cmd}: ${error instanceof Error ? error.message : String(error)}`);
        return;
      }
      this.waiting.set(id, { resolve, reject, onValue });
      try {
        this.post({ token: this.token, id, cmd, args: text });
      } catch (error) {
        this.waiting.delete(id);
        reject(`Failed to send ${cmd}: ${error instanceof Error ? error.message : String(error)}`);
      }
    });
  }
}

let current: Bridge | null = null;

/** The transport this page has: the window's, else the test server's; none outside both. */
export function detectTransport(host: WebkitHost & HttpHost): BridgeTransport | null {
  return nativeTransport(host) ?? httpTransport(host);
}

/** Connects to the transport the page has (or to nothing, loudly, when there is none). */
export function installBridge(host: WebkitHost & HttpHost = window as unknown as WebkitHost & HttpHost): Bridge {
  const transport = detectTransport(host);
  if (!transport) {
    console.error(`[korvane] ${NO_BACKEND_BRIDGE}: neither the window's message handler nor a test bridge is present`);
  }
  const bridge = new Bridge(transport?.token ?? null, transport?.post ?? null);
  transport?.connect((items) => bridge.receive(items));
  current = bridge;
  return bridge;
}

export function bridge(): Bridge {
  return current ?? installBridge();
}
