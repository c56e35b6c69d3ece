// A link button that shows one of the project's files in its own tab, which also closes the overlay.
import { useAppStore } from "../stores/appStore";
import { Icon } from "../ui/Icon";
import styles from "./settings.module.css";

export function FileLink({ path, title }: { path: string; title: string }) {
  const projectPath = useAppStore((s) => s.projectPath);
  return (
    <button
      type="button"
      className={styles.linkButton}
      disabled={!projectPath}
      onClick={() => useAppStore.getState().openFileInKorvane(path, title)}
    >
      <code className={styles.mono}>{path}</code>
      <Icon name="external" size="sm" color="inherit" />
    </button>
  );
}
