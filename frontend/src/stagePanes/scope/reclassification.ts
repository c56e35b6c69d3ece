// Moving outcome items in or out of scope: what the builder has staged, and what is sent.
import type { OutcomeItem } from "./scopeDocument";

export interface Staged {
  /** Expected Outcome items to move out of scope, by key. */
  out: ReadonlySet<string>;
  /** Out of Scope items to move into scope, by key. */
  in: ReadonlySet<string>;
}

export const NOTHING_STAGED: Staged = { out: new Set(), in: new Set() };

export type MoveList = "out" | "in";

export function toggleStaged(staged: Staged, list: MoveList, key: string): Staged {
  const next = new Set(staged[list]);
  if (next.has(key)) next.delete(key);
  else next.add(key);
  return { ...staged, [list]: next };
}

export const stagedCount = (staged: Staged): number => staged.out.size + staged.in.size;

export const pendingText = (count: number): string => `${count} pending ${count === 1 ? "change" : "changes"}`;

/** The texts to send: `movedIn` from Out of Scope, `movedOut` from Expected Outcome. */
export function reclassificationPayload(
  staged: Staged,
  expected: readonly OutcomeItem[],
  outOfScope: readonly OutcomeItem[],
) {
  const texts = (items: readonly OutcomeItem[], keys: ReadonlySet<string>) =>
    items.filter((item) => keys.has(item.key)).map((item) => item.text);
  return { movedIn: texts(outOfScope, staged.in), movedOut: texts(expected, staged.out) };
}

export const NO_AGENT_NOTICE = "No active scope agent — resume it, then save again to apply these changes.";
export const SEND_FAILED_NOTICE = "Could not send the changes to the scope agent. Try again.";
export const UPDATING_TEXT = "Updating scope — the agent is applying your changes…";
