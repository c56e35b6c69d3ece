// The stage agent's terminal: the pane's pooled widget, fitted and sized to its session.
import { TerminalView, type TerminalViewProps } from "../terminal/TerminalView";
import styles from "./StageTerminal.module.css";

export type StageTerminalProps = TerminalViewProps & { stage: string };

export function StageTerminal(props: StageTerminalProps) {
  return (
    <div className={styles.terminal} data-testid="stage-terminal" data-stage={props.stage}>
      <TerminalView {...props} />
    </div>
  );
}
