// Analytics: start-up options, the recording rule, identify, and silence before load.
import { afterEach, describe, expect, it, vi } from "vitest";
import { RecordingAnalyticsClient } from "../test/fakeAnalyticsClient";
import { RecordingCrashClient } from "../test/fakeCrashClient";

async function modules() {
  vi.resetModules();
  vi.stubEnv("VITE_KORVANE_ANALYTICS_KEY", "phc_test");
  vi.stubEnv("VITE_KORVANE_ANALYTICS_HOST", "https://analytics.example.invalid");
  vi.spyOn(console, "log").mockImplementation(() => {});
  const clients = await import("./clients");
  const analytics = await import("./analytics");
  const crash = await import("./crash");
  const client = new RecordingAnalyticsClient();
  clients.provideAnalyticsClient(client);
  return { client, clients, crash, ...analytics };
}

afterEach(() => vi.unstubAllEnvs());

describe("analytics", () => {
  it.each([
    ["standard", true, true],
    ["standard", false, false],
    ["minimal", true, false],
  ] as const)("mode %s with recording %s records: %s", async (mode, enabled, recording) => {
    const m = await modules();
    m.initAnalytics({ distinctId: "device:1", mode, sessionRecordingEnabled: enabled });
    expect(m.client.options?.disable_session_recording).toBe(!recording);
  });

  it("starts with the fixed options and tags every event as the desktop app", async () => {
    const m = await modules();
    m.initAnalytics({ distinctId: "device:1", mode: "standard", sessionRecordingEnabled: true });
    expect(m.client.options).toMatchObject({
      api_host: "https://analytics.example.invalid",
      autocapture: false,
      capture_pageview: false,
      capture_pageleave: false,
      persistence: "localStorage",
      bootstrap: { distinctID: "device:1" },
      session_recording: {
        maskAllInputs: true,
        blockSelector: "[data-recording-block]",
        captureCanvas: { recordCanvas: false },
        slimDOMOptions: "all",
      },
    });
    expect(m.client.options?.before_send({ properties: { a: 1 } })).toEqual({
      properties: { a: 1, $lib: "korvane-desktop" },
    });
    m.initAnalytics({ distinctId: "other", mode: "standard", sessionRecordingEnabled: true });
    expect(m.client.names()).toEqual(["init"]);
  });

  it("drops calls until the client has loaded, then identifies and tags crash reports", async () => {
    const m = await modules();
    vi.stubEnv("VITE_KORVANE_CRASH_REPORT_DSN", "https://key@example.invalid/1");
    const crashClient = new RecordingCrashClient();
    m.clients.provideCrashClient(crashClient);
    m.crash.initCrashReporting();
    m.initAnalytics({ distinctId: "device:1", mode: "standard", sessionRecordingEnabled: false });
    m.captureAnalyticsEvent("onboarding_suggest_requested");
    m.setSessionRecording(true);
    expect(m.client.names()).toEqual(["init"]);
    m.client.load();
    m.captureAnalyticsEvent("onboarding_suggest_requested");
    expect(m.client.names()).toEqual(["init", "identify", "capture"]);
    expect(crashClient.of("setTag")).toEqual([["posthog_session_id", "sess-1"]]);
  });

  it("identifies a real identity once and never a device identity", async () => {
    const m = await modules();
    m.initAnalytics({ distinctId: "device:1", mode: "standard", sessionRecordingEnabled: false });
    m.client.load();
    m.identifyAnalytics({ source: "device-id", login: "device:2" });
    m.identifyAnalytics({ source: "github", login: "octo" });
    m.identifyAnalytics({ source: "github", login: "octo" });
    expect(m.client.calls.filter((c) => c[0] === "identify")).toEqual([
      ["identify", "device:1"],
      ["identify", "github:octo"],
    ]);
  });

  it("sends nothing of the page's own in minimal mode, and all again once the mode is standard", async () => {
    const m = await modules();
    m.initAnalytics({ distinctId: "device:1", mode: "minimal", sessionRecordingEnabled: true });
    m.client.load();
    m.captureAnalyticsEvent("onboarding_suggest_requested");
    m.identifyAnalytics({ source: "github", login: "octo" });
    expect(m.client.names()).toEqual(["init"]);

    // The identity held back is the one given last.
    m.setAnalyticsMode("standard");
    m.captureAnalyticsEvent("manual_tests.engaged", { task_id: "t1" });
    expect(m.client.calls.slice(1)).toEqual([
      ["identify", "github:octo"],
      ["capture", "manual_tests.engaged", { task_id: "t1" }],
    ]);

    m.setAnalyticsMode("minimal");
    m.captureAnalyticsEvent("onboarding_suggest_requested");
    m.identifyAnalytics({ source: "github", login: "other" });
    expect(m.client.calls).toHaveLength(3);
  });

  it("stays off without a key", async () => {
    const m = await modules();
    vi.stubEnv("VITE_KORVANE_ANALYTICS_KEY", "");
    m.initAnalytics({ distinctId: "device:1", mode: "standard", sessionRecordingEnabled: true });
    expect(m.client.names()).toEqual([]);
  });
});
