// When the set-up result dialog opens and what it reports: only over the main view, once both runs
// the onboarding started have ended, success only when both completed; closing it disarms the reveal.
import { beforeEach, describe, expect, it } from "vitest";
import {
  NOT_STARTED,
  useDesignExtractionStore,
  useProfileExtractionStore,
  type ExtractionRunStatus,
} from "../stores/extractionStatusStores";
import { useSetupCompleteStore } from "./setupCompleteStore";
import { dismissSetupResult, settleSetupResultForFirstTask, setupResult } from "./setupResult";

describe("setupResult", () => {
  const cases: [string, string, ExtractionRunStatus, ExtractionRunStatus, boolean, { success: boolean } | null][] = [
    ["both completed", "main", "completed", "completed", false, { success: true }],
    ["the design run failed", "main", "completed", "failed", false, { success: false }],
    ["the profile run failed", "main", "failed", "completed", false, { success: false }],
    ["both failed", "main", "failed", "failed", false, { success: false }],
    ["the profile run still running", "main", "running", "completed", false, null],
    ["the design run still running", "main", "completed", "running", false, null],
    ["a run never started", "main", "completed", "not_started", false, null],
    ["already dismissed", "main", "completed", "completed", true, null],
    ["another view showing", "onboarding", "completed", "completed", false, null],
  ];
  it.each(cases)("%s", (_name, view, profile, design, dismissed, expected) => {
    expect(setupResult({ view, profile, design, dismissed })).toEqual(expected);
  });
});

describe("settleSetupResultForFirstTask", () => {
  const cases: [string, boolean, ExtractionRunStatus, ExtractionRunStatus, boolean][] = [
    ["the design run still running", true, "completed", "running", false],
    // Started by the back end, its running status not loaded yet when the first task opens.
    ["the design run not seen running yet", true, "completed", "not_started", false],
    ["both ended before the first task", true, "completed", "failed", true],
    ["no run to announce", false, "completed", "running", true],
  ];
  it.each(cases)("%s", (_name, reveal, profile, design, dismissed) => {
    useSetupCompleteStore.getState().setDismissed(true);
    useProfileExtractionStore.getState().setRevealOnComplete(reveal);
    useProfileExtractionStore.setState({ status: { ...NOT_STARTED, status: profile } });
    useDesignExtractionStore.setState({ status: { ...NOT_STARTED, status: design } });
    settleSetupResultForFirstTask();
    expect(useSetupCompleteStore.getState().dismissed).toBe(dismissed);
  });
});

describe("dismissSetupResult", () => {
  beforeEach(() => {
    useSetupCompleteStore.getState().setDismissed(false);
    useProfileExtractionStore.getState().setRevealOnComplete(true);
  });

  it("closes the dialog and stops the next profile run from reopening it", () => {
    dismissSetupResult();
    expect(useSetupCompleteStore.getState().dismissed).toBe(true);
    expect(useProfileExtractionStore.getState().revealOnComplete).toBe(false);
  });
});
