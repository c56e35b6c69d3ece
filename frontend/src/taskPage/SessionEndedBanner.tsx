// Told when a stage's agent session has ended, with the way to pick it up again.
import { Button } from "../ui/Button";
import { Icon } from "../ui/Icon";
import { stoppedTitle } from "./stageTable";
import styles from "./banners.module.css";

export function SessionEndedBanner({
  stage,
  onResume,
  emphasise = false,
}: {
  stage: string;
  onResume: () => void;
  emphasise?: boolean;
}) {
  return (
    <div className={styles.banner} role="status" data-testid="session-ended-banner">
      <Icon name="stop" size="sm" />
      <div className={styles.text}>
        <strong className={styles.title}>{stoppedTitle(stage)}</strong>
        <span>The session ended. Resume to continue where it left off.</span>
      </div>
      <Button variant={emphasise ? "accent" : "ghost"} size="sm" onClick={onResume}>
        Resume
      </Button>
    </div>
  );
}
