// @vitest-environment-options {"url": "http://korvane.invalid/"}
// The analytics client over the real posthog-js, sending to a loopback stand-in of the
// service: korvane's options reach the library, events leave under korvane's library name,
// blocked elements stay out of recordings, and nothing the service's remote settings ask for
// runs code or captures more than korvane does. The page has an address of its own: on
// localhost posthog-js never records requests, which would hide a network recorder switched on.
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import posthog from "posthog-js/no-external";
import {
  recordingRecords,
  startLoopbackIngest,
  type IngestRequest,
  type LoopbackIngest,
} from "../../e2e/reporting/loopbackIngest.mjs";
import type * as Analytics from "./analytics";
import type * as Flags from "./flags";
import type { AnalyticsClient } from "./clients";

// All that a project's settings at the service could switch on from there.
const REMOTE_SETTINGS = {
  sessionRecording: { endpoint: "/s/", networkPayloadCapture: { recordHeaders: true, recordBody: true } },
  consoleLogRecordingEnabled: true,
  surveys: true,
  siteApps: [{ id: 1, url: "/site_app/1" }],
  autocaptureExceptions: true,
  heatmaps: true,
  captureDeadClicks: true,
  capturePerformance: { web_vitals: true, network_timing: true },
};

let ingest: LoopbackIngest;
let analytics: typeof Analytics;
let flags: typeof Flags;
let client: AnalyticsClient;

const events = (request: IngestRequest): Array<{ event: string; properties: Record<string, unknown> }> =>
  request.path === "/e/" ? (JSON.parse(request.body).batch ?? []) : [];
const sentEvents = () => ingest.requests.flatMap(events);
const arrival = (name: string) => ingest.waitFor((request) => events(request).some((event) => event.event === name));
const recording = () => JSON.stringify(ingest.requests.flatMap(recordingRecords));
// An idle session's recording is held back; a click makes it active, so what it holds is sent.
const recorded = (text: string) => {
  document.body.click();
  return ingest.waitFor((request) => JSON.stringify(recordingRecords(request)).includes(text));
};

beforeAll(async () => {
  ingest = await startLoopbackIngest();
  vi.stubEnv("VITE_KORVANE_ANALYTICS_KEY", "phc_test");
  vi.stubEnv("VITE_KORVANE_ANALYTICS_HOST", ingest.origin);
  // Settings the page already holds are applied at once, as a fetched answer would be later.
  (window as unknown as { _POSTHOG_REMOTE_CONFIG: unknown })._POSTHOG_REMOTE_CONFIG = {
    phc_test: { config: REMOTE_SETTINGS },
  };
  vi.spyOn(console, "log").mockImplementation(() => {});
  // On the page when recording starts: the first snapshot of the document holds both.
  document.body.innerHTML = "<div data-recording-block>secret-text</div><p>control-text</p>";
  const clients = await import("./clients");
  client = (await import("./posthogAnalyticsClient")).posthogAnalyticsClient;
  clients.provideAnalyticsClient(client);
  analytics = await import("./analytics");
  flags = await import("./flags");
  analytics.initAnalytics({ distinctId: "github:builder", mode: "standard", sessionRecordingEnabled: true });
});

afterAll(async () => {
  vi.unstubAllEnvs();
  await ingest.close();
});

describe("the analytics client", () => {
  it("is ready once loaded, under the distinct id it was given, and shown on the window", () => {
    expect(flags.isAnalyticsReady()).toBe(true);
    expect(client.get_distinct_id()).toBe("github:builder");
    expect(client.get_session_id()).toEqual(expect.any(String));
    expect((window as unknown as { posthog: unknown }).posthog).toBe(client);
  });

  it("sends korvane's events to the host under korvane's library name", async () => {
    analytics.captureAnalyticsEvent("onboarding_first_task_path_selected", { path: "write" });
    const request = await arrival("onboarding_first_task_path_selected");
    const body = JSON.parse(request.body);
    expect(body.api_key).toBe("phc_test");
    expect(
      events(request).find((event) => event.event === "onboarding_first_task_path_selected")?.properties,
    ).toMatchObject({
      path: "write",
      $lib: "korvane-desktop",
      distinct_id: "github:builder",
    });
  });

  it("runs no code and captures nothing of its own, whatever the service's settings ask", async () => {
    document.body.innerHTML = '<button type="button">Go</button><p>text</p>';
    const button = document.querySelector("button")!;
    for (let i = 0; i < 5; i++) button.click();
    const swallow = (event: ErrorEvent) => event.preventDefault();
    window.addEventListener("error", swallow);
    window.dispatchEvent(new ErrorEvent("error", { message: "boom", error: new Error("boom"), cancelable: true }));
    window.removeEventListener("error", swallow);
    analytics.captureAnalyticsEvent("onboarding_suggest_requested");
    await arrival("onboarding_suggest_requested");

    // "$set" is the identify korvane makes once the client has loaded.
    expect(
      new Set(
        sentEvents()
          .map((event) => event.event)
          .filter((name) => name !== "$snapshot"),
      ),
    ).toEqual(new Set(["$set", "onboarding_first_task_path_selected", "onboarding_suggest_requested"]));
    // The recorder came with the page: nothing was fetched to run it, or anything else.
    expect(posthog.sessionRecordingStarted()).toBe(true);
    expect(document.scripts).toHaveLength(0);
    expect(ingest.requests.filter((request) => !["/e/", "/s/"].includes(request.path))).toEqual([]);
  });

  it("keeps blocked elements out of recordings", async () => {
    await recorded("control-text");
    expect(recording()).not.toContain("secret-text");
  });

  it("records no requests, whatever the service's settings ask", async () => {
    // The recorder names the plugins it runs when it starts: a network recorder would copy every
    // request's headers and body into the recording.
    await recorded("$session_options");
    const options = ingest.requests
      .flatMap(recordingRecords)
      .find((record) => (record.data as { tag?: string }).tag === "$session_options");
    expect((options!.data as { payload: { activePlugins: string[] } }).payload.activePlugins).toEqual([]);
  });

  it("starts and stops session recording on korvane's switch", () => {
    analytics.setSessionRecording(false);
    expect(posthog.sessionRecordingStarted()).toBe(false);
    analytics.setSessionRecording(true);
    expect(posthog.sessionRecordingStarted()).toBe(true);
  });
});
