// The stage document beside an agent's terminal, updated as the agent writes it.
import { useEffect, useRef, useState } from "react";
import { useBackendEvent } from "../events/useBackendEvent";
import { stageBody, stageChangeSummary, stageContentRevision } from "./taskState";
import type { TaskRecord } from "./types";
import { onTaskTabReleased } from "../events/taskTabReleases";

export const LIVE_CONTENT_POLL_MS = 6_000;

export interface ContentRevision {
  revision: number;
  changeSummary: string | null;
  at: string;
}

export interface LiveStageContent {
  content: string;
  previousContent: string | null;
  changeSummary: string | null;
  revision: number;
  history: ContentRevision[];
}

interface ContentEvent {
  taskId?: string;
  stage?: string;
  content?: string;
  changeSummary?: string | null;
  revision?: number;
}

// Kept while the task's page is open, so that a pane remounted on a stage switch shows what it
// showed before; the task's record holds the same text for a page opened afresh.
const pageCache = new Map<string, LiveStageContent>();
const cacheKey = (taskId: string, stage: string) => `${taskId}:${stage}`;

export function clearLiveStageContentCache(): void {
  pageCache.clear();
}

/** Forgets one task's stage documents as its page closes. */
export function forgetLiveStageContent(taskId: string): void {
  for (const key of pageCache.keys()) if (key.startsWith(`${taskId}:`)) pageCache.delete(key);
}

onTaskTabReleased(({ taskId }) => forgetLiveStageContent(taskId));

function fromRecord(task: TaskRecord | null, stage: string): LiveStageContent {
  return {
    content: stageBody(task, stage),
    previousContent: null,
    changeSummary: stageChangeSummary(task?.events, stage),
    revision: stageContentRevision(task?.events, stage),
    history: [],
  };
}

export function useLiveStageContent(
  taskId: string,
  stage: string,
  fullTask: TaskRecord | null,
  _isRunning: boolean,
  refetch: () => void,
): LiveStageContent {
  const key = cacheKey(taskId, stage);
  const initial = (): LiveStageContent => {
    const cached = pageCache.get(key);
    const recordRevision = stageContentRevision(fullTask?.events, stage);
    return cached && cached.revision >= recordRevision ? cached : fromRecord(fullTask, stage);
  };
  const [state, setState] = useState<LiveStageContent>(initial);
  const current = useRef(state);
  // The last record seen: its revision and body (an event moves only the revision).
  const seen = useRef({ revision: state.revision, body: stageBody(fullTask, stage) });

  const apply = (next: LiveStageContent) => {
    current.current = next;
    pageCache.set(key, next);
    setState(next);
  };

  // A new task or stage starts from its own cache entry or record.
  const shownKey = useRef(key);
  useEffect(() => {
    if (shownKey.current === key) return;
    shownKey.current = key;
    const next = initial();
    seen.current = { revision: next.revision, body: stageBody(fullTask, stage) };
    apply(next);
  }, [key]);

  useEffect(() => {
    if (!fullTask) return;
    const revision = stageContentRevision(fullTask.events, stage);
    const body = stageBody(fullTask, stage);
    const newer = revision > seen.current.revision;
    const bodyChanged = body !== seen.current.body;
    seen.current = { revision: Math.max(seen.current.revision, revision), body };
    if (!newer && !bodyChanged) return;
    const before = current.current;
    // A record that catches up with what an event already showed changes nothing but the revision.
    const moved = body !== before.content;
    const next: LiveStageContent = {
      ...before,
      previousContent: moved && before.revision > 0 ? before.content : before.previousContent,
      content: body,
    };
    if (newer) {
      next.revision = revision;
      next.changeSummary = stageChangeSummary(fullTask.events, stage) ?? before.changeSummary;
    }
    if (!moved && !newer) return;
    apply(next);
  }, [fullTask, stage]);

  const eventName = stage === "scope" ? "mcp:scope-updated" : "mcp:stage-content-updated";
  const ready = useBackendEvent<ContentEvent>(eventName, (payload) => {
    if (!payload || payload.taskId !== taskId) return;
    if (payload.stage !== undefined && payload.stage !== stage) return;
    const before = current.current;
    const revision = typeof payload.revision === "number" ? payload.revision : before.revision;
    const content = typeof payload.content === "string" ? payload.content : before.content;
    if (revision === before.revision && content === before.content) return;
    const changeSummary = payload.changeSummary ?? null;
    apply({
      content,
      previousContent: before.content,
      changeSummary,
      revision,
      history: [...before.history, { revision, changeSummary, at: new Date().toLocaleString() }],
    });
    seen.current = { ...seen.current, revision: Math.max(seen.current.revision, revision) };
  });

  const latestRefetch = useRef(refetch);
  latestRefetch.current = refetch;
  useEffect(() => {
    if (ready) latestRefetch.current();
  }, [ready]);

  useEffect(() => {
    const timer = setInterval(() => latestRefetch.current(), LIVE_CONTENT_POLL_MS);
    return () => clearInterval(timer);
  }, []);

  return state;
}
