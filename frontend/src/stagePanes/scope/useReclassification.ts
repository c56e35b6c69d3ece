// The builder's staged outcome moves and their delivery to the running scope agent.
import { useEffect, useState } from "react";
import { submitScopeReclassifications } from "../../commands/api/stages";
import { reportError } from "../../reporting/crash";
import {
  NOTHING_STAGED,
  NO_AGENT_NOTICE,
  SEND_FAILED_NOTICE,
  reclassificationPayload,
  stagedCount,
  toggleStaged,
  type MoveList,
  type Staged,
} from "./reclassification";
import type { OutcomeItem } from "./scopeDocument";

export interface Reclassification {
  staged: Staged;
  notice: string | null;
  sending: boolean;
  /** The agent took the changes and the pane waits for its next revision. */
  updating: boolean;
  toggle: (list: MoveList, key: string) => void;
  discard: () => void;
  save: () => Promise<void>;
}

/**
 * `hasLiveAgent` decides delivery when the back end's answer does not say whether a scope agent
 * took the changes, so that a save with no agent never reads as applied.
 */
export function useReclassification(
  taskId: string,
  revision: number,
  expected: readonly OutcomeItem[],
  outOfScope: readonly OutcomeItem[],
  hasLiveAgent: () => Promise<boolean>,
): Reclassification {
  const [staged, setStaged] = useState<Staged>(NOTHING_STAGED);
  const [notice, setNotice] = useState<string | null>(null);
  const [sending, setSending] = useState(false);
  const [awaitedAbove, setAwaitedAbove] = useState<number | null>(null);

  useEffect(() => {
    if (awaitedAbove !== null && revision > awaitedAbove) setAwaitedAbove(null);
  }, [revision, awaitedAbove]);

  const save = async () => {
    if (sending || stagedCount(staged) === 0) return;
    const { movedIn, movedOut } = reclassificationPayload(staged, expected, outOfScope);
    const savedAt = revision;
    setSending(true);
    try {
      const result = (await submitScopeReclassifications(taskId, movedIn, movedOut)) as { delivered?: unknown } | null;
      const delivered = typeof result?.delivered === "boolean" ? result.delivered : await hasLiveAgent();
      if (delivered) {
        setStaged(NOTHING_STAGED);
        setNotice(null);
        setAwaitedAbove(savedAt);
      } else {
        setNotice(NO_AGENT_NOTICE);
      }
    } catch (error) {
      setNotice(SEND_FAILED_NOTICE);
      reportError({ category: "scope.reclassify", extra: { taskId } }, error);
    } finally {
      setSending(false);
    }
  };

  return {
    staged,
    notice,
    sending,
    updating: awaitedAbove !== null,
    toggle: (list, key) => setStaged((current) => toggleStaged(current, list, key)),
    discard: () => {
      setStaged(NOTHING_STAGED);
      setNotice(null);
    },
    save,
  };
}
