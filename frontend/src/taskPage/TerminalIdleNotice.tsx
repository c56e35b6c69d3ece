// What an empty stage terminal waits for, laid over it until a session is bound.
import { isStage, STAGE_WORDS, stageLabel } from "../tasks/stages";
import styles from "./TerminalIdleNotice.module.css";

export function TerminalIdleNotice({ stage, startOffered }: { stage: string; startOffered: boolean }) {
  const start = isStage(stage) ? STAGE_WORDS[stage].start : "Start";
  return (
    <div className={styles.notice} data-testid="terminal-idle" role="status">
      <p className={styles.title}>{`The ${stageLabel(stage)} agent is not running.`}</p>
      <p className={styles.hint}>
        {startOffered ? `${start} on the card above runs it; its terminal shows here.` : "Its terminal shows here once the agent runs."}
      </p>
    </div>
  );
}
