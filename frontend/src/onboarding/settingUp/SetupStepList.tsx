// The live list of the three set-up steps, each with its state icon, detail line and tag.
import { Badge } from "../../ui/Badge";
import { Icon } from "../../ui/Icon";
import { Spinner } from "../../ui/Spinner";
import type { SetupStep } from "./setupState";
import styles from "./SettingUpView.module.css";

function StepIcon({ state }: { state: SetupStep["state"] }) {
  if (state === "completed") return <Icon name="check" color="success" />;
  if (state === "running") return <Spinner size="lg" />;
  return <span className={styles.dot} aria-hidden="true" />;
}

export function SetupStepList({ steps }: { steps: SetupStep[] }) {
  return (
    <ol className={styles.steps} aria-label="Setup steps" aria-live="polite">
      {steps.map((step) => (
        <li key={step.id} className={styles.step} data-step={step.id} data-state={step.state}>
          <span className={styles.stepIcon}>
            <StepIcon state={step.state} />
          </span>
          <span className={styles.stepText}>
            <span className={styles.stepTitle}>{step.title}</span>
            <span className={styles.stepDetail}>{step.detail}</span>
          </span>
          <Badge variant={step.required ? "active" : "default"}>{step.tag}</Badge>
        </li>
      ))}
    </ol>
  );
}
