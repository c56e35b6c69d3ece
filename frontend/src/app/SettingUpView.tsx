// Stand-in for the set-up screen: create the project folder in the repository, then continue.
import { useState } from "react";
import { initKorvane } from "../commands/api/project";
import { errorText } from "../commands/errors";
import type { RepoInfo } from "../stores/appStore";
import { Button } from "../ui/Button";
import { folderName, markOnboardingPending } from "./projectPaths";
import styles from "./Views.module.css";
import { Wordmark } from "./Wordmark";

interface SettingUpViewProps {
  repoInfo: RepoInfo | null;
  projectPath: string;
  onInitialised: (info: RepoInfo) => void;
  onContinue: () => void;
  onChangeRepository: () => void;
}

export function SettingUpView({ repoInfo, projectPath, onInitialised, onContinue, onChangeRepository }: SettingUpViewProps) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const ready = repoInfo?.hasKorvane === true;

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
