// Records a store could not read, named by file and line so the builder can mend them by hand.
import { Icon } from "../ui/Icon";
import type { SetAsideLine } from "../models/memoryModel";
import styles from "./SetAsideLinesCard.module.css";

/** `subject` names the store: "the memory", "the review records". */
export function SetAsideLinesCard({ lines, subject }: { lines: SetAsideLine[]; subject: string }) {
  return (
    <div className={styles.alert} data-testid="set-aside-lines-card" role="alert">
      <Icon name="warning" color="warning" />
      <div className={styles.body}>
        <p className={styles.title}>
          {lines.length === 1 ? "1 line" : `${lines.length} lines`} of {subject} could not be read
        </p>
        <ul className={styles.lines}>
          {lines.map((line) => (
            <li key={`${line.file}:${line.line}`}>
              <code className={styles.file}>
                .korvane/{line.file}:{line.line}
              </code>
              <pre className={styles.detail}>{line.text}</pre>
            </li>
          ))}
        </ul>
        <p className={styles.meta}>Fix or remove these lines in the file; korvane leaves them as they are.</p>
      </div>
    </div>
  );
}
