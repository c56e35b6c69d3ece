// Which clients the boot plugs in: those of the channels the served document names, fetched
// only then; a half-named channel and an empty document load nothing.
import { afterEach, describe, expect, it, vi } from "vitest";

const DSN = "https://0123456789abcdef0123456789abcdef@o1.ingest.example.invalid/1";
const HOST = "https://eu.i.example.invalid";
const KEY = "phc_test";

function documentNames(settings: Record<string, string>) {
  for (const [name, content] of Object.entries(settings)) {
    const meta = document.createElement("meta");
    meta.name = name;
    meta.content = content;
    document.head.append(meta);
  }
}

async function load() {
  vi.resetModules();
  const clients = await import("./clients");
  const loader = await import("./loadReportingClients");
  return { clients, loader };
}

afterEach(() => {
  document.head.innerHTML = "";
  vi.unstubAllEnvs();
});

describe("loading the reporting clients", () => {
  it.each([
    ["nothing", {}, false, false],
    ["the crash-report DSN", { "korvane-crash-report-dsn": DSN }, true, false],
    ["the analytics host and key", { "korvane-analytics-host": HOST, "korvane-analytics-key": KEY }, false, true],
    ["an analytics host without a key", { "korvane-analytics-host": HOST }, false, false],
    ["an analytics key without a host", { "korvane-analytics-key": KEY }, false, false],
  ])("a document naming %s", async (_case, settings, crash, analytics) => {
    documentNames(settings);
    const { clients, loader } = await load();
    const loading = loader.loadReportingClients();
    const boundary = await loading.crashBoundary;
    await loading.analytics;
    const sentry = crash ? await import("./sentryCrashClient") : null;
    const posthog = analytics ? await import("./posthogAnalyticsClient") : null;
    expect(boundary).toBe(sentry?.CrashReportBoundary ?? null);
    expect(clients.getCrashClient()).toBe(sentry?.sentryCrashClient ?? null);
    expect(clients.getAnalyticsClient()).toBe(posthog?.posthogAnalyticsClient ?? null);
  });

  it("fetches the analytics client only once the document has loaded", async () => {
    documentNames({ "korvane-analytics-host": HOST, "korvane-analytics-key": KEY });
    const { clients, loader } = await load();
    const { posthogAnalyticsClient } = await import("./posthogAnalyticsClient");
    const readyState = vi.spyOn(Document.prototype, "readyState", "get").mockReturnValue("interactive");
    const loading = loader.loadReportingClients();
    // The module is at hand already: only the wait for the document keeps it out.
    await new Promise((settle) => setTimeout(settle, 0));
    expect(clients.getAnalyticsClient()).toBeNull();
    readyState.mockReturnValue("complete");
    window.dispatchEvent(new Event("load"));
    await loading.analytics;
    expect(clients.getAnalyticsClient()).toBe(posthogAnalyticsClient);
  });

  it("keeps a client plugged in before it", async () => {
    documentNames({ "korvane-crash-report-dsn": DSN, "korvane-analytics-host": HOST, "korvane-analytics-key": KEY });
    const { clients, loader } = await load();
    const { RecordingCrashClient } = await import("../test/fakeCrashClient");
    const { RecordingAnalyticsClient } = await import("../test/fakeAnalyticsClient");
    const crash = new RecordingCrashClient();
    const analytics = new RecordingAnalyticsClient();
    clients.provideCrashClient(crash);
    clients.provideAnalyticsClient(analytics);
    const loading = loader.loadReportingClients();
    expect(await loading.crashBoundary).toBeNull();
    await loading.analytics;
    expect(clients.getCrashClient()).toBe(crash);
    expect(clients.getAnalyticsClient()).toBe(analytics);
  });

  it("takes the settings from the document before anything a test environment gives", async () => {
    vi.stubEnv("VITE_KORVANE_CRASH_REPORT_DSN", "https://env@o9.ingest.example.invalid/9");
    const settings = await import("./settings");
    expect(settings.crashReportDsn()).toBe("https://env@o9.ingest.example.invalid/9");
    documentNames({ "korvane-crash-report-dsn": DSN });
    expect(settings.crashReportDsn()).toBe(DSN);
    expect(settings.analyticsHost()).toBe("");
  });
});
