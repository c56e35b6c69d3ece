// What the bridge and its transports hand each other: a call on its way out, and the object
// the shell injects; in a file of its own so the transports need not import the bridge.

export interface OutgoingMessage {
  token: string;
  id: number;
  cmd: string;
  args: string;
}

/** The object the shell injects before the page's scripts run. */
export interface InjectedBridge {
  token: string;
  pending?: unknown[];
  receive?: (items: unknown[]) => void;
}
