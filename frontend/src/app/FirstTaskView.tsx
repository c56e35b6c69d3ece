// Stand-in for the first-task screen: goes on to the task list.
import { Button } from "../ui/Button";
import styles from "./Views.module.css";
import { Wordmark } from "./Wordmark";

export function FirstTaskView({ onContinue, onChangeRepository }: { onContinue: () => void; onChangeRepository: () => void }) {
  return (
    <main className={styles.view} data-testid="view-first-task">
      <Wordmark />
      <p className={styles.line}>The project is set up. Create your first task from the task list.</p>
      <Button onClick={onContinue}>Go to tasks</Button>
      <Button variant="ghost" onClick={onChangeRepository}>
        Change repository
      </Button>
    </main>
  );
}
