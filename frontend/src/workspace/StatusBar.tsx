// The bar along the workspace's bottom: project, sync, background setup, the active task, versions.
import { useEffect, useRef, useState } from "react";
import { SETTINGS_OVERLAY_BUILT } from "../surfaces/builtSurfaces";
import { UpdateOfferPopover } from "../onboarding/readiness/UpdateOfferPopover";
import { useClaudeUpdateOffer } from "../onboarding/readiness/useClaudeUpdateOffer";
import { useAppStore } from "../stores/appStore";
import { agentAtWork, useStageRunStore } from "../stores/stageRunStore";
import { useTaskStore } from "../stores/taskStore";
import { phaseCommitBlocked } from "../tasks/eventDerivations";
import { isStage, stageLabel } from "../tasks/stages";
import { tabStatusOf, type TabStatus } from "../tasks/taskState";
import { useTask } from "../tasks/useTask";
import { Icon } from "../ui/Icon";
import type { Point } from "../ui/popoverPlacement";
import { useDiffStats, useEngineVersions, useHeadBranch } from "./statusBarData";
import { SyncSegment } from "./SyncSegment";
import { WorktreeBadge } from "./WorktreeBadge";
import styles from "./StatusBar.module.css";

export const ACTIVITY_LABELS: Record<TabStatus, string> = {
  idle: "Idle",
  running: "Running",
  "awaiting-review": "Awaiting review",
  "changes-requested": "Changes requested",
};

const FINISHED = new Set(["completed", "cancelled"]);

const lastComponent = (path: string) =>
  path
    .replace(/[\\/]+$/, "")
    .split(/[\\/]/)
    .pop() || path;

function ProjectSegment({ path }: { path: string }) {
  if (!SETTINGS_OVERLAY_BUILT) {
    return (
      <span className={styles.segment} title={`Project root: ${path}`}>
        <Icon name="folder" size="sm" color="inherit" />
        <span className={styles.mono}>{lastComponent(path)}</span>
      </span>
    );
  }
  const title = `Project root: ${path}. Click to open project settings.`;
  return (
    <button
      type="button"
      className={`${styles.segment} ${styles.interactive}`}
      title={title}
      aria-label={title}
      onClick={() => useAppStore.getState().openSettings()}
    >
      <Icon name="folder" size="sm" color="inherit" />
      <span className={styles.mono}>{lastComponent(path)}</span>
    </button>
  );
}

function BackgroundSetupSegment() {
  return (
    <span
      className={styles.segment}
      title="korvane is setting up your project in the background. You can keep working."
    >
      <span className={styles.dot} data-tone="running" aria-hidden="true" />
      Setting up your project
    </span>
  );
}

const VERSIONS_TITLE =
  "Claude Code CLI version that korvane spawns for every agent run. korvane is the desktop app version.";

/** The versions; while an update of the agent CLI is recommended, also the button to the update offer. */
function VersionsSegment() {
  const offer = useClaudeUpdateOffer();
  // The versions are read once; an update that worked changed the agent CLI's, so they are read again.
  const [updatesDone, setUpdatesDone] = useState(0);
  const lastStatus = useRef(offer.status);
  useEffect(() => {
    if (lastStatus.current === "running" && offer.status === "idle") setUpdatesDone((count) => count + 1);
    lastStatus.current = offer.status;
  }, [offer.status]);
  const versions = useEngineVersions(updatesDone);
  const button = useRef<HTMLButtonElement>(null);
  const [anchor, setAnchor] = useState<Point | null>(null);
  // An update that reached the recommended version takes the offer, and its popover, away.
  useEffect(() => {
    if (!offer.show) setAnchor(null);
  }, [offer.show]);
  if (!versions) return null;
  const content = (
    <>
      <Icon name="terminal" size="sm" color="inherit" />
      <span className={styles.mono}>
        {versions.claudeCode ? `claude ${versions.claudeCode}` : "claude (not found)"}
      </span>
      <span aria-hidden="true"> · </span>
      <span className={styles.mono}>{`korvane ${versions.korvane}`}</span>
    </>
  );
  if (!offer.show || !offer.recommended) {
    return (
      <span className={styles.segment} title={VERSIONS_TITLE}>
        {content}
      </span>
    );
  }
  return (
    <>
      <button
        ref={button}
        type="button"
        className={`${styles.segment} ${styles.interactive}`}
        data-testid="versions-update-offer"
        title={`Claude Code ${offer.recommended} is recommended. Update Claude Code.`}
        aria-haspopup="dialog"
        aria-expanded={anchor !== null}
        onClick={() => {
          if (anchor !== null) {
            setAnchor(null);
            return;
          }
          const rect = button.current!.getBoundingClientRect();
          setAnchor({ x: rect.left, y: rect.top });
        }}
      >
        {content}
        <span className={styles.updateBadge} aria-hidden="true">
          <Icon name="warning" size="sm" color="warning" />
        </span>
      </button>
      {anchor ? (
        <UpdateOfferPopover offer={offer} anchor={anchor} anchorRef={button} onClose={() => setAnchor(null)} />
      ) : null}
    </>
  );
}

const dotTone = (activity: TabStatus) =>
  activity === "running" ? "running" : activity === "idle" ? "idle" : "attention";

// A task behind an open pull request has left the stage's approval: what it waits on is the merge.
const AWAITING_MERGE = "Awaiting merge";
// A run whose agent crashed past its last retry waits on a restart; "Idle" would say nothing is wrong.
export const RUN_FAILED = "Run failed";
// A stage whose agent the quit stopped waits on a resume, as the sidebar lists it.
export const RUN_CUT_SHORT = "Stopped when korvane closed";

/** The active task's segments: title, blocked phase commit, worktree, agent state and diff size. */
function ActiveTaskSegments({ taskId, tabTitle }: { taskId: string; tabTitle: string }) {
  const summary = useTaskStore((s) => s.tasks[taskId]);
  const running = useStageRunStore((s) => agentAtWork(s.activeStages[taskId]));
  const liveRun = useStageRunStore((s) => s.activeStages[taskId]?.status);
  const { task } = useTask(taskId);
  const worktreePath = typeof task?.worktreePath === "string" && task.worktreePath !== "" ? task.worktreePath : null;
  const stats = useDiffStats(taskId, worktreePath);

  const title = summary?.title ?? task?.title ?? tabTitle;
  const status = summary?.status ?? task?.status ?? "";
  const stage = summary?.stage ?? task?.stage ?? "";
  const base =
    typeof task?.worktreeBaseBranch === "string" && task.worktreeBaseBranch !== "" ? task.worktreeBaseBranch : "main";
  const finished = FINISHED.has(status);
  const block = task ? phaseCommitBlocked(task) : null;
  const activity = tabStatusOf(
    summary?.currentStageStatus ?? (task ? task.stages?.[task.stage]?.status : null),
    running,
  );
  const label = isStage(stage) ? stageLabel(stage) : null;
  const awaitingMerge = status === "awaiting_merge";
  // Without a run seen in this window (after a restart), the list tells how the last one ended.
  const ended = liveRun === undefined ? summary?.stageRunEnd : undefined;
  const failed = (liveRun === "failed" || ended === "failed") && activity === "idle";
  const cutShort = ended === "ended_with_app" && activity === "idle";
  const activityText = awaitingMerge
    ? AWAITING_MERGE
    : failed
      ? RUN_FAILED
      : cutShort
        ? RUN_CUT_SHORT
        : ACTIVITY_LABELS[activity];
  const tone = awaitingMerge ? "idle" : failed || cutShort ? "attention" : dotTone(activity);

  return (
    <>
      <span className={styles.segment} title={`Active task: ${title}. Switch tabs to focus a different task.`}>
        <Icon name="bookmark" size="sm" color="inherit" />
        <span className={styles.truncate}>{title}</span>
      </span>
      {block ? (
        <span
          className={styles.segment}
          data-tone="warning"
          title={`Phase ${(block.phase ?? task?.phase ?? 0) + 1} could not be committed, so this task is stalled. Open it to retry the approval.`}
        >
          <Icon name="warning" size="sm" color="warning" />
          Phase commit blocked
        </span>
      ) : null}
      {worktreePath ? <WorktreeBadge taskId={taskId} base={base} worktreePath={worktreePath} /> : null}
      <span className={styles.spacer} />
      {label && !finished ? (
        <span
          className={styles.segment}
          data-testid="agent-state"
          title={`Agent state for the active task. ${label} is the current pipeline stage; the activity label updates live.`}
        >
          <span className={styles.dot} data-tone={tone} aria-hidden="true" />
          {/* Keyed by the text so that each change of state flashes the label once. */}
          <span key={`${label}-${activityText}`} className={styles.labelFlash}>{`${label} · ${activityText}`}</span>
        </span>
      ) : null}
      {stats && !finished && (stats.linesAdded > 0 || stats.linesRemoved > 0) ? (
        <span
          className={styles.segment}
          data-testid="diff-stats"
          title={`+${stats.linesAdded} / −${stats.linesRemoved} lines vs \`${base}\`.`}
        >
          <Icon name="diff" size="sm" color="inherit" />
          <span className={styles.mono}>{`+${stats.linesAdded} −${stats.linesRemoved}`}</span>
        </span>
      ) : null}
    </>
  );
}

export function StatusBar({ backgroundSetupRunning = false }: { backgroundSetupRunning?: boolean }) {
  const projectPath = useAppStore((s) => s.projectPath);
  const scannedPath = useAppStore((s) =>
    typeof s.repoInfo?.path === "string" && s.repoInfo.path !== "" ? s.repoInfo.path : null,
  );
  const view = useAppStore((s) => s.view);
  const activeTab = useAppStore(
    (s) => s.openTabs.find((tab) => tab.id === s.activeTabId && tab.type === "task") ?? null,
  );
  const headBranch = useHeadBranch();

  if (!projectPath) return null;
  return (
    // The window's foot as a landmark, so that a screen reader can jump to it like to the sidebar and the main area.
    <footer className={styles.foot}>
      <div role="status" aria-label="Project status" className={styles.bar}>
        <ProjectSegment path={scannedPath ?? projectPath} />
        <SyncSegment headBranch={headBranch} />
        {view === "main" && backgroundSetupRunning ? <BackgroundSetupSegment /> : null}
        {activeTab ? (
          <ActiveTaskSegments key={activeTab.id} taskId={activeTab.id} tabTitle={activeTab.title} />
        ) : (
          <span className={styles.spacer} />
        )}
        <VersionsSegment />
      </div>
    </footer>
  );
}
