// The settings overlay's Git sync section: offline mode, the files copied into worktrees, the base
// branch, auto-push, what a finished task does, the tooling's readiness and the sync log. Changes
// to the configuration go through the overlay's callbacks, which save them.
import { useEffect, useRef, useState } from "react";
import { runReadinessProbes, setOfflineMode } from "../../commands/api/sync";
import { displayError } from "../../commands/errors";
import { useSyncStatusStore } from "../../stores/syncStatusStore";
import { addToast } from "../../stores/toastStore";
import { ReadinessBadge, ReadinessCheckList } from "../../sync/readiness/ReadinessChecks";
import { asReadinessReport, wasChecked } from "../../sync/readiness/readinessReport";
import { dateTimeText, readTime } from "../../stagePanes/taskViews/taskViewText";
import { Button } from "../../ui/Button";
import { BaseBranchField } from "./BaseBranchField";
import { SyncLogDialog } from "./SyncLogDialog";
import { WorktreeAssetEditor } from "./WorktreeAssetEditor";
import styles from "./GitSyncSection.module.css";

export type CompletionMode = "merge" | "pull_request";

export interface GitSyncSectionProps {
  /** The configuration as last read or saved; null while not loaded. */
  config: Record<string, unknown> | null;
  disabled: boolean;
  onWorktreeAssetsChange: (paths: string[]) => void;
  onBaseBranchChange: (branch: string) => void;
  onAutoPushChange: (enabled: boolean) => void;
  onCompletionModeChange: (mode: CompletionMode) => void;
  syncLogInitiallyOpen: boolean;
}

export const COMPLETION_MODES: readonly { mode: CompletionMode; label: string; description: string }[] = [
  { mode: "merge", label: "Merge automatically", description: "korvane merges finished work into your base branch." },
  {
    mode: "pull_request",
    label: "Open a pull request",
    description: "korvane opens a PR for you to review and merge.",
  },
];

interface SyncDefaults {
  baseBranch?: string;
  autoPushEnabled: boolean;
  completionMode: CompletionMode;
  worktreeAssets: string[];
}

/** The section's fields of a configuration, with what their absence means. */
export function syncDefaults(config: Record<string, unknown> | null): SyncDefaults {
  const defaults = (config?.defaults ?? {}) as Record<string, unknown>;
  const assets = Array.isArray(defaults.worktreeAssets)
    ? defaults.worktreeAssets.filter((p): p is string => typeof p === "string")
    : [];
  return {
    baseBranch: typeof defaults.baseBranch === "string" ? defaults.baseBranch : undefined,
    autoPushEnabled: defaults.autoPushEnabled === true,
    completionMode: defaults.completionMode === "pull_request" ? "pull_request" : "merge",
    worktreeAssets: assets,
  };
}

export function modeText(mode: { kind: string; reason?: { kind: string } }): string {
  if (mode.kind === "paused") return "Paused (no remote)";
  if (mode.kind === "offline") return `Offline · ${mode.reason?.kind ?? ""}`;
  return "Online";
}

/** When the tooling was last checked, in the builder's local time; a text that is no time stays as it is. */
function lastCheckedText(at: string | null | undefined, locale?: string): string {
  if (!at) return "never";
  const time = readTime(at);
  return time ? dateTimeText(time, locale) : at;
}

export function GitSyncSection(props: GitSyncSectionProps) {
  const {
    config,
    disabled,
    onWorktreeAssetsChange,
    onBaseBranchChange,
    onAutoPushChange,
    onCompletionModeChange,
    syncLogInitiallyOpen,
  } = props;
  const fields = syncDefaults(config);
  const mode = useSyncStatusStore((s) => s.mode);
  const lastCheckAt = useSyncStatusStore((s) => s.lastCheckAt);
  const readiness = useSyncStatusStore((s) => s.readiness);
  const [busy, setBusy] = useState(false);
  const busyNow = useRef(false);
  const [logOpen, setLogOpen] = useState(syncLogInitiallyOpen);

  const offline = mode.kind === "offline";
  const userOffline = offline && mode.reason?.kind === "userOverride";
  // The box shows the builder's choice at once; the status that confirms it comes by event later.
  const [wantedOffline, setWantedOffline] = useState<boolean | null>(null);
  useEffect(() => {
    if (wantedOffline === userOffline) setWantedOffline(null);
  }, [wantedOffline, userOffline]);
  const configuredBranch = fields.baseBranch?.trim() || null;

  const whileBusy = async (work: () => Promise<void>) => {
    if (busyNow.current) return;
    busyNow.current = true;
    setBusy(true);
    try {
      await work();
    } catch (error) {
      addToast(displayError(error), "error");
    } finally {
      busyNow.current = false;
      setBusy(false);
    }
  };

  const report = asReadinessReport(readiness);
  const lastChecked = lastCheckedText(lastCheckAt || (wasChecked(report) ? report.checkedAt : null));

  return (
    <div className={styles.section}>
      <section className={styles.group} aria-labelledby="git-sync-mode">
        <h3 id="git-sync-mode" className={styles.groupTitle}>
          Sync mode
        </h3>
        <p className={styles.text}>
          Current state: <strong>{modeText(mode)}</strong>
        </p>
        <label className={styles.check}>
          <input
            type="checkbox"
            checked={wantedOffline ?? userOffline}
            disabled={busy}
            onChange={(event) => {
              const enabled = event.target.checked;
              if (busyNow.current) return;
              setWantedOffline(enabled);
              void whileBusy(async () => {
                try {
                  await setOfflineMode(enabled);
                } catch (error) {
                  setWantedOffline(null);
                  throw error;
                }
                addToast(enabled ? "Offline mode on" : "Offline mode off", "success");
              });
            }}
          />
          Offline mode
        </label>
        <p className={styles.help}>
          When on, korvane keeps committing locally but stops pulling and pushing until you toggle this off. Useful on a
          restricted machine or when CI/CD should not see your in-progress backlog edits.
        </p>
      </section>

      <section className={styles.group} aria-labelledby="git-sync-assets">
        <h3 id="git-sync-assets" className={styles.groupTitle}>
          Worktree assets
        </h3>
        <WorktreeAssetEditor paths={fields.worktreeAssets} disabled={disabled} onChange={onWorktreeAssetsChange} />
      </section>

      <section className={styles.group} aria-labelledby="git-sync-base">
        <h3 id="git-sync-base" className={styles.groupTitle}>
          Base branch
        </h3>
        <BaseBranchField configured={fields.baseBranch} disabled={disabled} onCommit={onBaseBranchChange} />
      </section>

      <section className={styles.group} aria-labelledby="git-sync-push">
        <h3 id="git-sync-push" className={styles.groupTitle}>
          Auto-push
        </h3>
        <label className={styles.check}>
          <input
            type="checkbox"
            checked={fields.autoPushEnabled}
            disabled={disabled || offline}
            onChange={(event) => onAutoPushChange(event.target.checked)}
          />
          Push to {configuredBranch ?? "base branch"} automatically
        </label>
        {offline ? (
          <p className={styles.help}>
            Offline mode is on — auto-push is paused. Turn offline mode off above to control auto-push.
          </p>
        ) : (
          <p className={styles.help}>
            When enabled, korvane pushes {configuredBranch ?? "the base branch"} to <code>origin</code> after each
            artifact commit and on the sync poll. Leave off if your CI/CD pipeline runs on every push to{" "}
            {configuredBranch ?? "the base branch"}.
          </p>
        )}
      </section>

      <section className={styles.group} aria-labelledby="git-sync-completion">
        <h3 id="git-sync-completion" className={styles.groupTitle}>
          When a task finishes
        </h3>
        <div role="radiogroup" aria-labelledby="git-sync-completion" className={styles.radios}>
          {COMPLETION_MODES.map(({ mode: value, label, description }) => (
            <label key={value} className={styles.radio}>
              <input
                type="radio"
                name="completion-mode"
                value={value}
                checked={fields.completionMode === value}
                disabled={disabled}
                onChange={() => onCompletionModeChange(value)}
              />
              <span>
                <span className={styles.radioLabel}>{label}</span>
                <span className={styles.help}>{description}</span>
              </span>
            </label>
          ))}
        </div>
      </section>

      <section className={styles.group} aria-labelledby="git-sync-readiness">
        <div className={styles.groupHead}>
          <h3 id="git-sync-readiness" className={styles.groupTitle}>
            Tooling readiness
          </h3>
          <ReadinessBadge report={readiness} />
        </div>
        <p className={styles.help}>Last checked: {lastChecked}</p>
        <ReadinessCheckList report={readiness} />
        <div>
          <Button
            variant="secondary"
            size="sm"
            disabled={busy}
            onClick={() =>
              void whileBusy(async () => {
                await runReadinessProbes();
                addToast("Re-checked tooling", "success");
              })
            }
          >
            Re-run checks
          </Button>
        </div>
      </section>

      <section className={styles.group} aria-labelledby="git-sync-log">
        <h3 id="git-sync-log" className={styles.groupTitle}>
          Sync log
        </h3>
        <p className={styles.help}>The 50 most recent sync orchestrator outcomes.</p>
        <div>
          <Button variant="secondary" size="sm" onClick={() => setLogOpen(true)}>
            Open sync log...
          </Button>
        </div>
      </section>
      <SyncLogDialog open={logOpen} onClose={() => setLogOpen(false)} />
    </div>
  );
}
