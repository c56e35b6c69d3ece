// When the set-up result dialog opens and what it reports, and the word the window gives when a
// profile run it does not announce ends.
import { useEffect } from "react";
import { useAppStore } from "../stores/appStore";
import {
  useDesignExtractionStore,
  useProfileExtractionStore,
  type ExtractionRunStatus,
} from "../stores/extractionStatusStores";
import { addToast } from "../stores/toastStore";
import { useSetupCompleteStore } from "./setupCompleteStore";

export const KNOWLEDGE_REFRESHED = "Project knowledge refreshed";

const finished = (status: ExtractionRunStatus) => status === "completed" || status === "failed";

export interface SetupResultInput {
  view: string;
  profile: ExtractionRunStatus;
  design: ExtractionRunStatus;
  dismissed: boolean;
}

/** null while the dialog is closed; else whether it reports success. */
export function setupResult({ view, profile, design, dismissed }: SetupResultInput): { success: boolean } | null {
  if (view !== "main" || dismissed) return null;
  if (profile === "running" || design === "running" || !finished(profile) || !finished(design)) return null;
  return { success: profile === "completed" && design === "completed" };
}

/**
 * The first task opens over the main view: while a run the onboarding started to announce has not
 * ended the dialog stays armed for its end, whether or not the window saw it running (a run can
 * start and its status load after the window last looked); else it is put away.
 */
export function settleSetupResultForFirstTask(): void {
  const profile = useProfileExtractionStore.getState();
  const design = useDesignExtractionStore.getState().status.status;
  const awaited = profile.revealOnComplete && !(finished(profile.status.status) && finished(design));
  useSetupCompleteStore.getState().setDismissed(!awaited);
}

/** Closing the dialog, by its button or any other way. */
export function dismissSetupResult(): void {
  useSetupCompleteStore.getState().setDismissed(true);
  useProfileExtractionStore.getState().setRevealOnComplete(false);
}

/**
 * The runs the onboarding started are to be announced: while one of them runs the dialog stays
 * armed, whatever dismissed it meanwhile (the first task opens while they still work).
 */
export function useSetupResultArming(): void {
  const profileRunning = useProfileExtractionStore((s) => s.status.status === "running");
  const designRunning = useDesignExtractionStore((s) => s.status.status === "running");
  const reveal = useProfileExtractionStore((s) => s.revealOnComplete);
  const dismissed = useSetupCompleteStore((s) => s.dismissed);
  useEffect(() => {
    if ((profileRunning || designRunning) && reveal && dismissed) useSetupCompleteStore.getState().setDismissed(false);
  }, [profileRunning, designRunning, reveal, dismissed]);
}

/** A profile run that ends while the main view shows and no dialog is to announce it. */
export function useKnowledgeRefreshedToast(): void {
  useEffect(
    () =>
      useProfileExtractionStore.subscribe((state, previous) => {
        if (state.status === previous.status) return;
        const ended = previous.status.status === "running" && state.status.status === "completed";
        if (ended && !state.revealOnComplete && useAppStore.getState().view === "main")
          addToast(KNOWLEDGE_REFRESHED, "success");
      }),
    [],
  );
}
