// The app as it boots, plus what its start view does not mount yet: a task's
// terminal pane (the real terminal widget and pane binding) bound to a run or
// agent session and fed by the app's own session hub over the page's real
// bridge. The browser test serves it in place of the app's entry script and
// drives it through `window.__korvaneHarness`.
import type { Terminal } from "@xterm/xterm";
import { useEffect, useState } from "react";
import { createRoot } from "react-dom/client";
import "../../src/main";
import { RunCommandDialog } from "../../src/stagePanes/runTerminal/RunCommandDialog";
import { RunTerminalPanel } from "../../src/stagePanes/runTerminal/RunTerminalPanel";
import { TerminalView } from "../../src/terminal/TerminalView";
import { usePtySession } from "../../src/sessions/usePtySession";

interface Pane {
  taskId: string;
  sessionId: string;
  stage: string;
}

const terminals = new Map<string, Terminal>();
const aborts = new Map<string, () => Promise<void>>();
let showPane: (pane: Pane) => void = () => {};
let showRun: (taskId: string) => void = () => {};

function TerminalPane({ taskId, sessionId, stage }: Pane) {
  const [terminal, setTerminal] = useState<Terminal | null>(null);
  const pty = usePtySession(taskId, terminal);
  aborts.set(taskId, pty.abort);
  // Bound once the widget is there, so the replay of what came before lands in it.
  useEffect(() => {
    if (terminal) pty.register(sessionId, stage);
  }, [sessionId, stage, terminal]);
  return (
    <div
      data-testid="terminal-pane"
      data-stage={stage}
      data-session={pty.sessionId ?? ""}
      data-status={pty.status}
      style={{ width: 800, height: 300 }}
    >
      <TerminalView
        paneId={taskId}
        onData={(data) => void pty.write(data)}
        onResize={pty.resize}
        onTerminalReady={(widget) => {
          terminals.set(taskId, widget);
          setTerminal(widget);
        }}
      />
    </div>
  );
}

function Harness() {
  const [pane, setPane] = useState<Pane | null>(null);
  const [runTask, setRunTask] = useState<string | null>(null);
  showPane = setPane;
  showRun = setRunTask;
  return (
    <section data-testid="harness-ready">
      {pane && <TerminalPane {...pane} />}
      {runTask && (
        <div data-testid="run-panel" style={{ width: 800, height: 320 }}>
          <RunTerminalPanel taskId={runTask} />
          <RunCommandDialog taskId={runTask} active />
        </div>
      )}
    </section>
  );
}

function terminalText(taskId: string): string {
  const buffer = terminals.get(taskId)?.buffer.active;
  if (!buffer) return "";
  const lines: string[] = [];
  for (let i = 0; i < buffer.length; i++) lines.push(buffer.getLine(i)?.translateToString(true) ?? "");
  return lines.join("\n");
}

/**
 * Resolves once the terminal widget's code (what the kit fetches) has arrived and every task queued
 * behind it has run: a pane that did not wait for anything more has made its widget by then.
 */
async function terminalCodeLoaded(): Promise<void> {
  await Promise.all([
    import("@xterm/xterm"),
    import("@xterm/addon-fit"),
    import("@xterm/addon-unicode11"),
    import("@xterm/addon-webgl"),
    import("@xterm/xterm/css/xterm.css"),
  ]);
  await new Promise((done) => setTimeout(done, 0));
}

const host = document.createElement("div");
host.id = "korvane-harness";
document.body.appendChild(host);
createRoot(host).render(<Harness />);

Object.assign(window, {
  __korvaneHarness: {
    // `stage` is "run" for a run terminal, the stage's name for its agent.
    showTerminal: (taskId: string, sessionId: string, stage: string) => showPane({ taskId, sessionId, stage }),
    // The Run tab's panel and its run-command dialog for a task, as the implementation pane mounts them.
    showRunPanel: (taskId: string) => showRun(taskId),
    // Stops the bound session the way the pane's stop control does.
    abort: (taskId: string) => aborts.get(taskId)?.(),
    terminalText,
    terminalCodeLoaded,
    // The face the task's widget was given: family, size in pixels and line height (a factor).
    terminalFace: (taskId: string) => {
      const options = terminals.get(taskId)?.options;
      return options
        ? { fontFamily: options.fontFamily, fontSize: options.fontSize, lineHeight: options.lineHeight }
        : null;
    },
  },
});
