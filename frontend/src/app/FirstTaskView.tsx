// The first-task screen: the project is set up, and the builder creates a first task (which
// opens in its tab on the task list, and is the task the activation funnel follows) or goes on
// to the task list as it is.
import { useState } from "react";
import { startActivationFunnel } from "../autonomy/activation";
import { NewTaskDialog } from "../taskCreation/NewTaskDialog";
import { Button } from "../ui/Button";
import styles from "./Views.module.css";
import { Wordmark } from "./Wordmark";

export function FirstTaskView({ onContinue, onChangeRepository }: { onContinue: () => void; onChangeRepository: () => void }) {
  const [creating, setCreating] = useState(false);
  return (
    <main className={styles.view} data-testid="view-first-task">
      <Wordmark />
      <p className={styles.line}>The project is set up. Create your first task: describe what to build or import an issue.</p>
      <Button onClick={() => setCreating(true)}>Create your first task</Button>
      <Button variant="secondary" onClick={onContinue}>
        Go to tasks
      </Button>
      <Button variant="ghost" onClick={onChangeRepository}>
        Change repository
      </Button>
      <NewTaskDialog
        open={creating}
        onClose={() => setCreating(false)}
        defaultType="task"
        onCreated={(task) => {
          // The builder's first task is the one the activation milestones follow.
          startActivationFunnel(task.id);
          onContinue();
        }}
      />
    </main>
  );
}
