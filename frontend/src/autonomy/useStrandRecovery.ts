// Restarts the agent of a task that should be moving on its own but has no live session.
import { useEffect, useRef } from "react";
import { isActiveElsewhere, isTaskNotFound } from "../commands/errors";
import type { PtySessionInfo } from "../sessions/useSessionHub";
import { usePeerStore } from "../stores/presenceStore";
import { useTaskStore } from "../stores/taskStore";
import { nextAction } from "../tasks/nextAction";
import { isStage, STAGE_WORDS, type Stage } from "../tasks/stages";
import type { TaskEvent, TaskSummary } from "../tasks/types";
import { titled, withDefaults, type AutonomyDeps } from "./autonomyDeps";
import { gatePolicyOf } from "./gatePolicy";

export const RECENT_START_MS = 30_000;
/** An agent that keeps dying is relaunched this often per task and stage, then left to the builder. */
export const MAX_RELAUNCHES = 3;
/**
 * Relaunches checked at once. Each begins with a read of the whole task, and a long list can
 * hold hundreds of idle tasks: all read together they would hold the page and the back end.
 */
export const RELAUNCHES_AT_ONCE = 4;

const RELAUNCHING_KINDS = new Set(["start", "resume", "continue"]);
const START_EVENTS = new Set(["phase_approved", "stage_approved", "stage_agent_started"]);

// Window-wide, like the auto-approver's keys, but of one project at a time: task ids repeat
// across projects, and another project's count must not hold back or give up on this one's task.
const strandKeys = new Set<string>();
const relaunches = new Map<string, number>();
const givenUp = new Set<string>();
let keysEpoch = 0;

function keysOfProject(epoch: number): void {
  if (epoch === keysEpoch) return;
  keysEpoch = epoch;
  strandKeys.clear();
  relaunches.clear();
  givenUp.clear();
}

/** The newest start-like event with a readable time decides. */
export function hasRecentStart(events: readonly TaskEvent[] | undefined, now = Date.now()): boolean {
  const list = events ?? [];
  for (let i = list.length - 1; i >= 0; i--) {
    const event = list[i];
    if (!START_EVENTS.has(event.type)) continue;
    const at = typeof event.timestamp === "string" ? Date.parse(event.timestamp) : Number.NaN;
    if (Number.isNaN(at)) continue;
    return now - at < RECENT_START_MS;
  }
  return false;
}

const listedNow = (taskId: string) => taskId in useTaskStore.getState().tasks;

/**
 * A pass is bound to the project it began in, as the back end's opening jobs are: once a switch
 * has begun, what the back end answers may be the next project's, whose tasks may carry the same
 * ids, so nothing the pass still holds is acted on.
 */
interface Pass {
  epoch: number;
  listed: ReadonlySet<string>;
}

const beginPass = (tasks: readonly TaskSummary[]): Pass | null => {
  const store = useTaskStore.getState();
  if (store.switching) return null;
  keysOfProject(store.projectEpoch);
  // Taken before the first wait: a switch may clear the list while the sessions are listed.
  return { epoch: store.projectEpoch, listed: new Set(tasks.filter((task) => listedNow(task.id)).map((t) => t.id)) };
};

const projectLeft = (pass: Pass) => {
  const store = useTaskStore.getState();
  return store.switching || store.projectEpoch !== pass.epoch;
};

/** The task's relaunch is moot: its project was switched away, or it left the list (deleted). */
const moot = (pass: Pass, taskId: string) => projectLeft(pass) || (pass.listed.has(taskId) && !listedNow(taskId));

async function relaunch(deps: AutonomyDeps, taskId: string, stage: Stage, key: string, pass: Pass): Promise<void> {
  // Settles a moot relaunch without a word; a key is only the current project's to forget.
  const dropped = () => {
    if (!moot(pass, taskId)) return false;
    if (!projectLeft(pass)) strandKeys.delete(key);
    return true;
  };
  if (dropped()) return;
  try {
    const task = await deps.readTask(taskId);
    if (dropped()) return;
    if (gatePolicyOf(task.gatePolicies, stage) !== "auto") return;
    if (hasRecentStart(task.events)) {
      strandKeys.delete(key);
      return;
    }
    const count = relaunches.get(key) ?? 0;
    if (count >= MAX_RELAUNCHES) {
      if (!givenUp.has(key)) {
        givenUp.add(key);
        const label = STAGE_WORDS[stage].label;
        deps.toast(
          titled(taskId, `${label} agent keeps stopping — relaunched ${MAX_RELAUNCHES} times, start it manually`),
          "warning",
        );
      }
      return;
    }
    relaunches.set(key, count + 1);
    await deps.startAgent(taskId, stage);
    await deps.refreshTasks();
  } catch (error) {
    if (dropped()) return;
    strandKeys.delete(key);
    // Its folder went (deleted, or moved away by a pull) before the list was told: nothing to
    // relaunch, and a later pass, over the list as it then stands, decides again.
    if (isTaskNotFound(error)) return;
    // Its agent works in another window (or another builder has it): nothing here stopped, so
    // nothing is counted against the task, and a later pass looks again.
    if (isActiveElsewhere(error)) {
      relaunches.set(key, (relaunches.get(key) ?? 1) - 1);
      return;
    }
    console.error("[useStrandRecovery] strand relaunch failed", error);
  }
}

const hasRunningSession = (sessions: readonly PtySessionInfo[], taskId: string, stage: string) =>
  sessions.some((s) => s.taskId === taskId && s.stage === stage && s.status === "running");

/** One pass over the task list; resolves when every relaunch it began has settled. */
export async function recoverStrandedTasks(deps: AutonomyDeps, tasks: readonly TaskSummary[]): Promise<void> {
  const pass = beginPass(tasks);
  if (pass === null) return;
  let sessions: PtySessionInfo[];
  try {
    sessions = await deps.listSessions();
  } catch {
    return;
  }
  if (projectLeft(pass)) return;
  // At work in another window on this repository or with another builder, as the sidebar shows them.
  const elsewhere = new Set(usePeerStore.getState().peers.flatMap((peer) => peer.activeTasks.map((t) => t.taskId)));
  const launches: (() => Promise<void>)[] = [];
  for (const task of tasks) {
    if (task.status !== "active" || !isStage(task.stage)) continue;
    const key = `${task.id}:${task.stage}`;
    if (hasRunningSession(sessions, task.id, task.stage) || elsewhere.has(task.id)) {
      strandKeys.delete(key);
      continue;
    }
    if (strandKeys.has(key)) continue;
    const action = nextAction({
      stage: task.stage,
      currentStageStatus: task.currentStageStatus,
      phase: task.phase,
      totalPhases: task.totalPhases,
      hasPriorRun: false,
    });
    if (!RELAUNCHING_KINDS.has(action.action.kind)) continue;
    strandKeys.add(key);
    const stage = task.stage;
    launches.push(() => relaunch(deps, task.id, stage, key, pass));
  }
  // A few lanes, each taking the next relaunch when its last one settles.
  let next = 0;
  const lane = async () => {
    while (next < launches.length) await launches[next++]!().catch(() => {});
  };
  await Promise.all(Array.from({ length: Math.min(RELAUNCHES_AT_ONCE, launches.length) }, lane));
}

/** Mounted by the workspace frame; `deps` replaces parts of the backend table. */
export function useStrandRecovery(deps?: Partial<AutonomyDeps>): void {
  const table = useRef(withDefaults(deps));
  useEffect(() => {
    table.current = withDefaults(deps);
  });
  const tasks = useTaskStore((s) => s.tasks);
  const loaded = useTaskStore((s) => s.hasLoadedOnce);
  useEffect(() => {
    if (!loaded) return;
    void recoverStrandedTasks(table.current, Object.values(tasks));
  }, [tasks, loaded]);
}
