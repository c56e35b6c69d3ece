// The builder's unsubmitted answers to the architect's decisions and the carousel's place,
// kept in the task view store and in local storage so that they survive a restart.
import { useEffect } from "react";
import { readSetting, writeSetting } from "../../storage/localSettings";
import { useTaskViewStore } from "../../stores/taskViewStore";
import { readAnswers, type Answers } from "./architectureIntel";

export const DRAFTS_VALUE = "architectureDecisionDrafts";
export const draftsKey = (taskId: string) => `korvane:arch-decision-drafts:${taskId}`;
export const indexKey = (taskId: string) => `korvane:arch-decision-index:${taskId}`;

const EMPTY: Answers = {};

function storedAnswers(taskId: string): Answers {
  const raw = readSetting(draftsKey(taskId));
  if (raw === null) return EMPTY;
  try {
    return readAnswers(JSON.parse(raw)) ?? EMPTY;
  } catch {
    return EMPTY;
  }
}

export function readDrafts(taskId: string): Answers {
  const stored = useTaskViewStore.getState().paneValues[DRAFTS_VALUE]?.[taskId];
  return (stored as Answers | undefined) ?? EMPTY;
}

export function writeDrafts(taskId: string, answers: Answers): void {
  useTaskViewStore.getState().setPaneValue(DRAFTS_VALUE, taskId, answers);
  writeSetting(draftsKey(taskId), Object.keys(answers).length === 0 ? null : JSON.stringify(answers));
}

export function clearDrafts(taskId: string): void {
  useTaskViewStore.getState().setPaneValue(DRAFTS_VALUE, taskId, EMPTY);
  writeSetting(draftsKey(taskId), null);
  writeSetting(indexKey(taskId), null);
}

/** Takes the answers a previous session left in storage, once per task, unless the store already has some. */
export function restoreDrafts(taskId: string): void {
  if (Object.keys(readDrafts(taskId)).length > 0) return;
  const stored = storedAnswers(taskId);
  if (Object.keys(stored).length > 0) useTaskViewStore.getState().setPaneValue(DRAFTS_VALUE, taskId, stored);
}

/** The task's answers, restored from storage when the pane first shows the task, with their setter. */
export function useDecisionDrafts(taskId: string): [Answers, (answers: Answers) => void] {
  useEffect(() => restoreDrafts(taskId), [taskId]);
  const answers = useTaskViewStore((state) => state.paneValues[DRAFTS_VALUE]?.[taskId]) as Answers | undefined;
  return [answers ?? EMPTY, (next: Answers) => writeDrafts(taskId, next)];
}

export function readCarouselIndex(taskId: string): number {
  const raw = readSetting(indexKey(taskId));
  if (raw === null || !/^\d+$/.test(raw.trim())) return 0;
  const index = Number.parseInt(raw, 10);
  return Number.isSafeInteger(index) ? index : 0;
}

export const writeCarouselIndex = (taskId: string, index: number) => writeSetting(indexKey(taskId), String(index));
