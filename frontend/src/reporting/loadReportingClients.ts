// Plugs in the clients of the reporting channels the build names. Their code comes from the
// page's own assets and is fetched only for a named channel: a build without settings loads
// nothing that could reach the network.
import type { ComponentType, ReactNode } from "react";
import { getAnalyticsClient, getCrashClient, provideAnalyticsClient, provideCrashClient } from "./clients";
import { analyticsHost, analyticsKey, crashReportDsn } from "./settings";

export type OuterBoundary = ComponentType<{ children?: ReactNode }>;

export interface ReportingClientsLoad {
  /** The crash-report client's error boundary, or null when crash reports are off. */
  crashBoundary: Promise<OuterBoundary | null>;
  /** Settles once the analytics client is plugged in, or at once when analytics is off. */
  analytics: Promise<void>;
}

function skipped(channel: string) {
  return (error: unknown): null => {
    console.warn(`[korvane] ${channel} client not loaded:`, error);
    return null;
  };
}

// posthog-js starts sending once the document has loaded: evaluated before that, it waits for
// a DOMContentLoaded event, which a module fetched after it has fired never sees (its requests
// would queue for good). So the client's module is fetched once the document is complete.
function documentComplete(): Promise<void> {
  if (document.readyState === "complete") return Promise.resolve();
  return new Promise((resolve) => window.addEventListener("load", () => resolve(), { once: true }));
}

// A client plugged in before the boot (an embedding test's) is kept.
export function loadReportingClients(): ReportingClientsLoad {
  const crashBoundary =
    crashReportDsn() === "" || getCrashClient() !== null
      ? Promise.resolve(null)
      : import("./sentryCrashClient").then((module) => {
          provideCrashClient(module.sentryCrashClient);
          return module.CrashReportBoundary;
        }, skipped("Crash-report"));
  const analytics =
    analyticsKey() === "" || analyticsHost() === "" || getAnalyticsClient() !== null
      ? Promise.resolve()
      : documentComplete()
          .then(() => import("./posthogAnalyticsClient"))
          .then((module) => {
            provideAnalyticsClient(module.posthogAnalyticsClient);
          }, skipped("Analytics"))
          .then(() => {});
  return { crashBoundary, analytics };
}
