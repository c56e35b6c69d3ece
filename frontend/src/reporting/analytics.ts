// Product analytics with optional session recording. Calls before the client
// has loaded are dropped, and so is everything while the telemetry mode is "minimal"
// (the back end alone sends the few events that mode keeps); nothing here throws to its caller.
import { getAnalyticsClient, type AnalyticsClient } from "./clients";
import { tagAnalyticsSession } from "./crash";
import { isAnalyticsReady, markAnalyticsReady } from "./flags";
import { identityDistinctId, type IdentityRecord } from "./identity";
import { analyticsHost, analyticsKey } from "./settings";

export interface AnalyticsSettings {
  distinctId: string;
  mode: string;
  sessionRecordingEnabled: boolean;
}

export const recordingWanted = (mode: unknown, recording: unknown): boolean =>
  mode === "standard" && recording === true;

let started = false;
let mode = "";
// The distinct id minimal mode kept from being identified, identified once the mode allows it.
let heldIdentity: string | null = null;

const minimal = (): boolean => mode === "minimal";

function identify(client: AnalyticsClient, distinctId: string): void {
  if (minimal()) heldIdentity = distinctId;
  else client.identify(distinctId);
}

/** Follows the telemetry mode (it changes in the settings while the page runs). */
export function setAnalyticsMode(next: unknown): void {
  if (typeof next !== "string") return;
  mode = next;
  if (minimal() || heldIdentity === null || !isAnalyticsReady()) return;
  const distinctId = heldIdentity;
  heldIdentity = null;
  try {
    getAnalyticsClient()?.identify(distinctId);
  } catch {
    // Analytics never gets in the way.
  }
}

export function initAnalytics(settings: AnalyticsSettings): void {
  if (started) return;
  const client = getAnalyticsClient();
  const key = analyticsKey();
  const host = analyticsHost();
  if (!client || key === "" || host === "") return;
  started = true;
  mode = settings.mode;
  const recording = recordingWanted(settings.mode, settings.sessionRecordingEnabled);
  try {
    (window as unknown as { posthog?: AnalyticsClient }).posthog = client;
    console.log("[korvane] PostHog init", { host, mode: settings.mode, recording, distinctId: settings.distinctId });
    client.init(key, {
      api_host: host,
      autocapture: false,
      capture_pageview: false,
      capture_pageleave: false,
      disable_session_recording: !recording,
      persistence: "localStorage",
      bootstrap: { distinctID: settings.distinctId },
      before_send: (event) => {
        if (event) event.properties = { ...event.properties, $lib: "korvane-desktop" };
        return event;
      },
      session_recording: {
        maskAllInputs: true,
        blockSelector: "[data-recording-block]",
        captureCanvas: { recordCanvas: false },
        slimDOMOptions: "all",
      },
      loaded: (loadedClient) => {
        markAnalyticsReady();
        try {
          identify(loadedClient, settings.distinctId);
        } catch {
          // An identify failure leaves the bootstrap id in place.
        }
        tagAnalyticsSession();
        console.log("[korvane] PostHog loaded — distinct_id:", safeDistinctId(loadedClient));
      },
    });
  } catch (error) {
    console.warn("[korvane] PostHog init failed:", error);
  }
}

function safeDistinctId(client: AnalyticsClient): string | undefined {
  try {
    return client.get_distinct_id();
  } catch {
    return undefined;
  }
}

export function setSessionRecording(on: boolean): void {
  if (!isAnalyticsReady()) return;
  try {
    const client = getAnalyticsClient();
    if (on) client?.startSessionRecording();
    else client?.stopSessionRecording();
  } catch {
    // Recording is best effort.
  }
}

export function captureAnalyticsEvent(event: string, properties?: Record<string, unknown>): void {
  if (!isAnalyticsReady() || minimal()) return;
  try {
    getAnalyticsClient()?.capture(event, properties);
  } catch {
    // Analytics never gets in the way.
  }
}

export function identifyAnalytics(identity: IdentityRecord | null | undefined): void {
  if (!isAnalyticsReady()) return;
  const id = identityDistinctId(identity);
  if (!id) return;
  try {
    const client = getAnalyticsClient();
    if (client && client.get_distinct_id() !== id) identify(client, id);
  } catch {
    // Analytics never gets in the way.
  }
}
