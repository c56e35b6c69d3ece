// How the root names and compares project folders, and the onboarding-pending marker.
import type { AppView, RepoInfo } from "./appStore";
import { readSetting, writeSetting } from "../storage/localSettings";

export const ONBOARDING_PENDING_PREFIX = "korvane:onboardingPending:";

export const withoutTrailingSlashes = (path: string): string => path.replace(/\/+$/, "");

/** The same folder, whatever trailing slashes either carries. */
export const samePath = (a: string | null, b: string | null): boolean =>
  a !== null && b !== null && withoutTrailingSlashes(a) === withoutTrailingSlashes(b);

/** The last segment of the path, or the whole path when it has none. */
export function folderName(path: string): string {
  const trimmed = withoutTrailingSlashes(path);
  const last = trimmed.slice(trimmed.lastIndexOf("/") + 1);
  return last === "" ? path : last;
}

const markerKey = (path: string) => ONBOARDING_PENDING_PREFIX + withoutTrailingSlashes(path);

/** The onboarding view a project reopens on until its builder has made the first task. */
export type OnboardingStep = "setting-up" | "first-task";

// "1" is what the marker held before it knew of the first-task step: it still means set-up.
const STEP_MARKS: Record<OnboardingStep, string> = { "setting-up": "1", "first-task": "first-task" };

export function pendingOnboardingStep(path: string): OnboardingStep | null {
  const mark = readSetting(markerKey(path));
  return (Object.keys(STEP_MARKS) as OnboardingStep[]).find((step) => STEP_MARKS[step] === mark) ?? null;
}
export const markOnboardingPending = (path: string, step: OnboardingStep = "setting-up"): void =>
  writeSetting(markerKey(path), STEP_MARKS[step]);
export const clearOnboardingPending = (path: string): void => writeSetting(markerKey(path), null);

/**
 * Where an opened project goes: set-up until its project folder exists and set-up is done, then
 * the first-task view until the first task is made, then the main view.
 */
export function routeFor(repo: Pick<RepoInfo, "hasKorvane">, path: string): AppView {
  if (!repo.hasKorvane) return "setting-up";
  return pendingOnboardingStep(path) ?? "main";
}
