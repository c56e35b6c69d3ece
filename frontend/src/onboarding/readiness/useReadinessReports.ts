// What the readiness panel tells the reporting side as its state changes: the one readiness
// call, each new reason the set-up is blocked, and the version gate being shown.
import { useEffect, useRef } from "react";
import { captureAnalyticsEvent } from "../../reporting/analytics";
import { recordBreadcrumb, reportMessage } from "../../reporting/crash";
import { MINIMUM_CLAUDE_VERSION, type VersionCheck } from "./claudeChecks";
import type { Readiness } from "./readinessState";
import { READINESS_CATEGORY } from "./useReadinessChecks";

export function useReadinessReports(readiness: Readiness, version: VersionCheck | null, onReady: () => void) {
  const latestOnReady = useRef(onReady);
  latestOnReady.current = onReady;

  const confirmed = useRef(false);
  useEffect(() => {
    if (!readiness.ready || confirmed.current) return;
    confirmed.current = true;
    recordBreadcrumb(READINESS_CATEGORY, "claude readiness confirmed", { step: "claude_readiness" });
    latestOnReady.current();
  }, [readiness.ready]);

  const lastBlock = useRef<string | null>(null);
  useEffect(() => {
    if (readiness.blockReason === lastBlock.current) return;
    lastBlock.current = readiness.blockReason;
    if (readiness.blockReason !== null)
      reportMessage(READINESS_CATEGORY, "claude readiness blocked", "warning", {
        step: "claude_readiness",
        reason: readiness.blockReason,
      });
  }, [readiness.blockReason]);

  const wasTooOld = useRef(false);
  useEffect(() => {
    if (readiness.tooOld && !wasTooOld.current)
      captureAnalyticsEvent("claude_version_gate_shown", {
        installed: version?.installed ?? null,
        minimum: MINIMUM_CLAUDE_VERSION,
        surface: "onboarding",
      });
    wasTooOld.current = readiness.tooOld;
  }, [readiness.tooOld]);
}
