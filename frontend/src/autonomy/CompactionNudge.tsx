// Past the context warning threshold: a nudge that sends the agent CLI's compact command.
import { ptyWrite } from "../commands/api/sessions";
import { useBuildStore } from "../stores/buildStore";
import { useChatStore } from "../stores/chatStore";
import { selectNudge, useContextReadingStore } from "../stores/contextReadingStore";
import { useStageRunStore } from "../stores/stageRunStore";
import { Button } from "../ui/Button";
import { Icon } from "../ui/Icon";
import { useShallow } from "zustand/react/shallow";
import styles from "./CompactionNudge.module.css";

export const COMPACT_COMMAND = "/compact\r";

export interface CompactionNudgeProps {
  ownerKind: "stage" | "chat" | "build";
  ownerId: string;
  stage?: string | null;
}

function useOwnerTerminal(kind: CompactionNudgeProps["ownerKind"], id: string): string | undefined {
  const stageSession = useStageRunStore((s) => s.ptySessions[id]);
  const chatSession = useChatStore((s) => s.activeChats[id]?.sessionId);
  const buildSession = useBuildStore((s) => s.activeBuilds[id]?.sessionId);
  return kind === "stage" ? stageSession : kind === "chat" ? chatSession : buildSession;
}

export function CompactionNudge({ ownerKind, ownerId, stage = null }: CompactionNudgeProps) {
  const nudge = useContextReadingStore(useShallow((s) => selectNudge(s, ownerKind, ownerId, stage ?? null)));
  const terminal = useOwnerTerminal(ownerKind, ownerId);
  if (!nudge.active) return null;

  const compact = () => {
    if (!terminal || !nudge.claudeSessionUuid) return;
    ptyWrite(terminal, COMPACT_COMMAND).catch(() => {});
    useContextReadingStore.getState().markCompactRequested(nudge.claudeSessionUuid);
  };

  if (nudge.compactRequested) {
    return (
      <div className={styles.nudge} role="status" data-requested="true">
        <Icon name="refresh" size="sm" />
        <span className={styles.text}>Compaction requested — freeing room.</span>
        <Button size="sm" variant="accent" disabled>
          Compacting…
        </Button>
      </div>
    );
  }
  return (
    <div className={styles.nudge} role="status">
      <Icon name="warning" size="sm" color="warning" />
      <span className={styles.text}>
        <strong>
          {typeof nudge.usedTokens === "number"
            ? `Context window is holding ${Math.round(nudge.usedTokens / 1000)}K tokens.`
            : "Context window is filling up."}
        </strong>{" "}
        Compact to free up room.
      </span>
      <Button size="sm" variant="accent" onClick={compact}>
        Compact now
      </Button>
    </div>
  );
}
