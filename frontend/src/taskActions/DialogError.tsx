// The refusal a task dialog shows under its fields, announced as it appears.
import styles from "./dialogs.module.css";

export function DialogError({ message }: { message: string | null }) {
  if (!message) return null;
  return (
    <p role="alert" className={styles.error}>
      {message}
    </p>
  );
}
