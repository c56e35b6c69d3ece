// Stand-in for the set-up screen: create the project folder in the repository, then continue
// while the repository's scan ends in the background.
import { useState } from "react";
import { initKorvane } from "../commands/api/project";
import { errorText } from "../commands/errors";
import type { RepoInfo } from "../stores/appStore";
import { Button } from "../ui/Button";
import { Spinner } from "../ui/Spinner";
import { folderName, markOnboardingPending } from "./projectPaths";
import { repositoryScanOf, useRepositoryScanStore, type RepositoryScan } from "./repositoryScan";
import styles from "./Views.module.css";
import { Wordmark } from "./Wordmark";

interface SettingUpViewProps {
  repoInfo: RepoInfo | null;
  projectPath: string;
  onInitialised: (info: RepoInfo) => void;
  onContinue: () => void;
  onChangeRepository: () => void;
}

/** What the background scan of the repository is doing; nothing before set-up started it. */
function RepositoryScanLine({ scan }: { scan: RepositoryScan | undefined }) {
  if (scan === undefined) return null;
  if (scan.status === "failed")
    return (
      <p className={styles.error} role="alert">
        Could not read the repository: {scan.error ?? "unknown error"}
      </p>
    );
  return (
    <p className={styles.line} role="status">
      {scan.status === "running" ? (
        <>
          <Spinner size="sm" /> Reading the repository in the background — you can continue now
        </>
      ) : (
        "Repository read"
      )}
    </p>
  );
}

export function SettingUpView({ repoInfo, projectPath, onInitialised, onContinue, onChangeRepository }: SettingUpViewProps) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const ready = repoInfo?.hasKorvane === true;
  const scan = useRepositoryScanStore((s) => repositoryScanOf(s.scans, projectPath));

  const setUp = async () => {
    setBusy(true);
    setError(null);
    try {
      await initKorvane(projectPath);
      markOnboardingPending(projectPath);
      onInitialised({ ...(repoInfo ?? { path: projectPath }), hasKorvane: true });
    } catch (failure) {
      setError(errorText(failure) ?? "");
    } finally {
      setBusy(false);
    }
  };

  return (
    <main className={styles.view} data-testid="view-setting-up">
      <Wordmark />
      <p className={styles.line}>{folderName(projectPath)}</p>
      <p className={styles.path}>{projectPath}</p>
      {ready ? (
        <Button onClick={onContinue}>Continue</Button>
      ) : (
        <Button loading={busy} onClick={() => void setUp()}>
          Set up korvane in this repository
        </Button>
      )}
      {ready && <RepositoryScanLine scan={scan} />}
      {error !== null && (
        <p className={styles.error} role="alert">
          {error}
        </p>
      )}
      <Button variant="ghost" onClick={onChangeRepository}>
        Change repository
      </Button>
    </main>
  );
}
