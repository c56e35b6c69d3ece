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

export const isOnboardingPending = (path: string): boolean => readSetting(markerKey(path)) === "1";
export const markOnboardingPending = (path: string): void => writeSetting(markerKey(path), "1");
export const clearOnboardingPending = (path: string): void => writeSetting(markerKey(path), null);

/** Where an opened project goes: set-up until its project folder exists and onboarding is done. */
export function routeFor(repo: Pick<RepoInfo, "hasKorvane">, path: string): AppView {
  if (!repo.hasKorvane || isOnboardingPending(path)) return "setting-up";
  return "main";
}
