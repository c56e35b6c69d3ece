// Starts the front end: reporting first, then the global failure handlers,
// then the first render.
import { StrictMode } from "react";
import { createRoot, type Root } from "react-dom/client";
import { App } from "./app/App";
import { bridge } from "./bridge/bridge";
import { installPluginPageScripts } from "./commands/pageScripts";
import { listenEvent } from "./events/listen";
import { recordingWanted, setSessionRecording } from "./reporting/analytics";
import { bootstrapTelemetry } from "./reporting/bootstrapTelemetry";
import { initCrashReporting } from "./reporting/crash";
import { isSessionNotFound } from "./reporting/identity";
import { FatalErrorBoundary, RenderErrorBoundary } from "./reporting/RenderErrorBoundary";
import { describeThrown, reportFrontendError } from "./reporting/reportFrontendError";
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

export function boot(doc: Document = document): Root {
  // Take over the shell's injected object first, so items it queued are not left waiting.
  bridge();
  installPluginPageScripts();
  initCrashReporting();
  window.addEventListener("error", onWindowError);
  window.addEventListener("unhandledrejection", onUnhandledRejection);
  listenEvent<TelemetryModeChanged>("korvane:telemetry-mode-changed", ({ payload }) => {
    setSessionRecording(recordingWanted(payload?.mode, payload?.sessionRecording));
  }).catch(() => {});
  void bootstrapTelemetry();
  // Crash reports never carry the builder's home folder, whatever its name.
  invokeCommand<string>("plugin:path|resolve_directory", { directory: "Home" }).then(registerSensitiveRoot, () => {});

  const element = doc.getElementById("root");
  if (!element) throw new Error("Root element not found");
  const root = createRoot(element);
  root.render(
    <StrictMode>
      <FatalErrorBoundary>
        <RenderErrorBoundary>
          <App />
        </RenderErrorBoundary>
      </FatalErrorBoundary>
    </StrictMode>,
  );
  return root;
}
