// The status bar over a stage terminal: the run's state in words, and a press folds the terminal in or out.
import { useTaskStore } from "../stores/taskStore";
import { useTaskViewStore } from "../stores/taskViewStore";
import { Icon } from "../ui/Icon";
import styles from "./TerminalFoldBar.module.css";

export type FoldBarTone = "running" | "done" | "stopped" | "error" | "waiting";

export function useTerminalExpanded(taskId: string): [boolean, (expanded: boolean) => void] {
  const expanded = useTaskViewStore((state) => state.terminalExpanded[taskId]) ?? true;
  return [expanded, (next: boolean) => useTaskViewStore.getState().setTerminalExpanded(taskId, next)];
}

export function TerminalFoldBar(props: { taskId: string; label: string; tone: FoldBarTone }) {
  const { taskId } = props;
  const [expanded, setExpanded] = useTerminalExpanded(taskId);
  // An agent whose session stays open after asking for a decision is not at work: the bar
  // says the task waits rather than that the stage is still running above "Waiting for you".
  const awaiting = useTaskStore((state) => state.tasks[taskId]?.currentStageStatus === "awaiting_approval");
  const waiting = props.tone === "running" && awaiting;
  const label = waiting ? "Waiting for you" : props.label;
  const tone = waiting ? "waiting" : props.tone;
  return (
    <button
      type="button"
      className={styles.bar}
      data-testid="terminal-fold-bar"
      data-tone={tone}
      aria-expanded={expanded}
      onClick={() => setExpanded(!expanded)}
    >
      <Icon name={expanded ? "chevron-dn" : "chevron-r"} size="sm" />
      <span className={styles.label}>{label}</span>
    </button>
  );
}
