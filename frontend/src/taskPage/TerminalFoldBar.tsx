// The status bar over a stage terminal: the run's state in words, and a press folds the terminal in or out.
import { useTaskViewStore } from "../stores/taskViewStore";
import { Icon } from "../ui/Icon";
import styles from "./TerminalFoldBar.module.css";

export type FoldBarTone = "running" | "done" | "stopped" | "error";

export function useTerminalExpanded(taskId: string): [boolean, (expanded: boolean) => void] {
  const expanded = useTaskViewStore((state) => state.terminalExpanded[taskId]) ?? true;
  return [expanded, (next: boolean) => useTaskViewStore.getState().setTerminalExpanded(taskId, next)];
}

export function TerminalFoldBar({ taskId, label, tone }: { taskId: string; label: string; tone: FoldBarTone }) {
  const [expanded, setExpanded] = useTerminalExpanded(taskId);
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
