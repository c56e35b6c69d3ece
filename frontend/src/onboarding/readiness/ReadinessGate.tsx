// The agent CLI readiness panel of the setting-up view: the set-up waits until Claude Code is
// installed, signed in and new enough, and the panel offers the way to each.
import type { RepoInfo } from "../../stores/appStore";
import { Spinner } from "../../ui/Spinner";
import { EnvironmentError, NotInstalled, NotSignedIn, VersionTooOld } from "./ReadinessBlocks";
import { readinessPanel } from "./readinessPanelModel";
import { useReadinessChecks, type ReadinessCommands } from "./useReadinessChecks";
import { useReadinessReports } from "./useReadinessReports";
import styles from "./ReadinessGate.module.css";

export type { ReadinessCommands } from "./useReadinessChecks";

export interface ReadinessGateProps {
  repoInfo: RepoInfo | null;
  projectPath: string;
  /** Called once, the first time the agent CLI is installed, signed in and new enough. */
  onReady: () => void;
  commands?: Partial<ReadinessCommands>;
}

export function ReadinessGate({ repoInfo, projectPath, onReady, commands }: ReadinessGateProps) {
  const cli = useReadinessChecks(repoInfo, projectPath, commands);
  const panel = readinessPanel(cli.checks, cli.actions);
  useReadinessReports(panel.readiness, cli.checks.version, onReady);
  const recheckSignin = () => void cli.checkSignin();

  return (
    <section
      className={styles.panel}
      role="status"
      aria-labelledby="claude-readiness-title"
      data-testid="claude-readiness"
    >
      <h2 id="claude-readiness-title" className={styles.title}>
        Before korvane can analyse your project
      </h2>
      <p className={styles.lead}>
        Claude Code is required. korvane runs every step through Claude Code with your account.
      </p>

      {panel.checking ? (
        <p className={styles.checking}>
          <Spinner size="sm" />
          Checking your Claude Code sign-in...
        </p>
      ) : null}

      {panel.notInstalled ? <NotInstalled block={panel.notInstalled} onInstall={() => void cli.install()} /> : null}
      {panel.notSignedIn ? (
        <NotSignedIn block={panel.notSignedIn} onSignIn={() => void cli.signIn()} onRecheck={recheckSignin} />
      ) : null}
      {panel.environment ? <EnvironmentError block={panel.environment} onRecheck={recheckSignin} /> : null}
      {panel.tooOld ? <VersionTooOld block={panel.tooOld} onRecheck={() => void cli.checkVersion()} /> : null}

      <p className={styles.footer}>Analysis starts automatically once Claude Code is ready.</p>
    </section>
  );
}
