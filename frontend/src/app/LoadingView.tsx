// The view shown while a project opens.
import { Spinner } from "../ui/Spinner";
import { folderName } from "../stores/projectPaths";
import styles from "./Views.module.css";
import { Wordmark } from "../ui/Wordmark";

export function loadingLabel(openingPath: string | null): string {
  return openingPath ? `Opening ${folderName(openingPath)}…` : "Switching project";
}

export function LoadingView({ openingPath }: { openingPath: string | null }) {
  return (
    <main className={styles.view} data-testid="view-loading">
      <Wordmark />
      <Spinner />
      <h1 className={styles.line}>{loadingLabel(openingPath)}</h1>
    </main>
  );
}
