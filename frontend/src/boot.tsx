// Starts the front end: the global failure handlers, the reporting clients the build
// names, reporting, then the first render.
import { StrictMode } from "react";
import { createRoot, type Root } from "react-dom/client";
import { App } from "./app/App";
import { bridge } from "./bridge/bridge";
import { installPluginPageScripts } from "./commands/pageScripts";
import { listenEvent } from "./events/listen";
import { recordingWanted, setAnalyticsMode, setSessionRecording } from "./reporting/analytics";
import { bootstrapTelemetry } from "./app/bootstrapTelemetry";
import { initCrashReporting } from "./reporting/crash";
import { isSessionNotFound } from "./reporting/identity";
import { loadReportingClients } from "./reporting/loadReportingClients";
import { FatalErrorBoundary, RenderErrorBoundary } from "./app/RenderErrorBoundary";
import { describeThrown, reportFrontendError } from "./commands/reportFrontendError";
import { registerSensitiveRoot } from "./reporting/scrub";
import { invokeCommand } from "./commands/invoke";

function onWindowError(event: ErrorEvent): void {
  console.error("[korvane] Unhandled error:", event.error ?? event.message);
  reportFrontendError({ ...describeThrown(event.error, "Error", String(event.message ?? "")), componentStack: null });
}

function onUnhandledRejection(event: PromiseRejectionEvent): void {
  console.error("[korvane] Unhandled promise rejection:", event.reason);
  if (isSessionNotFound(event.reason)) return;
  reportFrontendError({ ...describeThrown(event.reason, "UnhandledRejection"), componentStack: null });
}

interface TelemetryModeChanged {
  mode?: unknown;
  sessionRecording?: unknown;
}

export async function boot(doc: Document = document): Promise<Root> {
  // Take over the shell's injected object first, so items it queued are not left waiting.
  bridge();
  installPluginPageScripts();
  // The back end's log hears of failures from the first step on, while the crash-report
  // client is still being fetched: these handlers do not use it.
  window.addEventListener("error", onWindowError);
  window.addEventListener("unhandledrejection", onUnhandledRejection);
  const clients = loadReportingClients();
  // The crash-report client is in place before the app can fail, so its boundary wraps the app.
  const OuterBoundary = (await clients.crashBoundary) ?? FatalErrorBoundary;
  initCrashReporting();
  listenEvent<TelemetryModeChanged>("korvane:telemetry-mode-changed", ({ payload }) => {
    setAnalyticsMode(payload?.mode);
    setSessionRecording(recordingWanted(payload?.mode, payload?.sessionRecording));
  }).catch(() => {});
  void clients.analytics.then(bootstrapTelemetry);
  // Crash reports never carry the builder's home folder, whatever its name.
  invokeCommand<string>("plugin:path|resolve_directory", { directory: "Home" }).then(registerSensitiveRoot, () => {});

  const element = doc.getElementById("root");
  if (!element) throw new Error("Root element not found");
  const root = createRoot(element);
  root.render(
    <StrictMode>
      <OuterBoundary>
        <RenderErrorBoundary>
          <App />
        </RenderErrorBoundary>
      </OuterBoundary>
    </StrictMode>,
  );
  return root;
}
