// Stand-in for the first-task screen: goes on to the task list.
import { Button } from "../ui/Button";
import { NEW_TASK_DIALOG_BUILT } from "./builtSurfaces";
import styles from "./Views.module.css";
import { Wordmark } from "./Wordmark";

export function FirstTaskView({ onContinue, onChangeRepository }: { onContinue: () => void; onChangeRepository: () => void }) {
  return (
    <main className={styles.view} data-testid="view-first-task">
      <Wordmark />
      <p className={styles.line}>{NEW_TASK_DIALOG_BUILT ? "The project is set up. Create your first task from the task list." : "The project is set up."}</p>
      <Button onClick={onContinue}>Go to tasks</Button>
      <Button variant="ghost" onClick={onChangeRepository}>
        Change repository
      </Button>
    </main>
  );
}
