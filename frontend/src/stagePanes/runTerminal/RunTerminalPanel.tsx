// The Run tab's terminal: the project run in the task's worktree beside the agent, with its
// command shown before it runs and Start, Stop and Restart.
import type { Terminal } from "@xterm/xterm";
import { useEffect, useState } from "react";
import { ptyWrite } from "../../commands/api/sessions";
import { useBackendEvent } from "../../events/useBackendEvent";
import { useRunTerminalStore } from "../../stores/runTerminalStore";
import { runPaneId } from "../../taskActions/releaseRunTerminal";
import { forgetSessionSize, resizeSession } from "../../terminal/resizeSession";
import { TerminalView } from "../../terminal/TerminalView";
import { Button } from "../../ui/Button";
import { Icon } from "../../ui/Icon";
import { storedRunCommand } from "./runCommand";
import { restartRun, startRun, stopRun } from "./runFlows";
import { useRunOutput } from "./useRunOutput";
import styles from "./RunTerminalPanel.module.css";

export const RUN_CURSOR_COLOUR = "#FAFAF9";

/** The configured command, read again whenever the run-command dialog closes (it may have stored one). */
function useConfiguredCommand(taskId: string): string | null {
  const [command, setCommand] = useState<string | null>(null);
  const dialogOpen = useRunTerminalStore((state) => state.dialog?.taskId === taskId);
  useEffect(() => {
    if (dialogOpen) return;
    let current = true;
    void storedRunCommand().then((stored) => current && setCommand(stored));
    return () => {
      current = false;
    };
  }, [taskId, dialogOpen]);
  return command;
}

export function RunTerminalPanel({ taskId }: { taskId: string }) {
  const run = useRunTerminalStore((state) => state.terminals[taskId]);
  const configured = useConfiguredCommand(taskId);
  const [terminal, setTerminal] = useState<Terminal | null>(null);
  const [acting, setActing] = useState(false);
  const paneId = runPaneId(taskId);
  const sessionId = run?.sessionId ?? null;
  useRunOutput(paneId, sessionId, terminal, run?.startedHere ?? false);

  useBackendEvent<{ sessionId: string }>("pty:exit", (exit) => {
    if (!exit || exit.sessionId !== sessionId) return;
    forgetSessionSize(exit.sessionId);
    useRunTerminalStore.getState().markExited(taskId);
  });

  const act = (action: (taskId: string) => Promise<void>) => {
    if (acting) return;
    setActing(true);
    void action(taskId).finally(() => setActing(false));
  };

  const onReady = (widget: Terminal) => {
    widget.options.theme = { ...widget.options.theme, cursor: RUN_CURSOR_COLOUR };
    setTerminal(widget);
  };

  const state = !run ? "idle" : run.alive ? "alive" : "exited";
  return (
    <section role="complementary" aria-label="Run terminal" className={styles.panel} data-state={state}>
      <header className={styles.header}>
        <Icon name="terminal" size="sm" color="inherit" />
        <span className={styles.title}>Run</span>
        {state === "alive" ? <span className={styles.liveDot} aria-hidden="true" /> : null}
        {state === "exited" ? <span className={styles.exited}>Exited</span> : null}
        <code className={styles.command} data-testid="run-command">
          {run ? run.command : configured === null ? "" : configured === "" ? "No run command set yet" : configured}
        </code>
        <span className={styles.spacer} />
        {state === "idle" ? (
          <Button
            size="sm"
            variant="secondary"
            loading={acting}
            aria-label="Start run terminal"
            onClick={() => act(startRun)}
          >
            <Icon name="run" size="sm" color="inherit" />
            Start
          </Button>
        ) : state === "alive" ? (
          <Button
            size="sm"
            variant="secondary"
            loading={acting}
            aria-label="Stop run terminal"
            onClick={() => act(stopRun)}
          >
            <Icon name="stop" size="sm" color="inherit" />
            Stop
          </Button>
        ) : (
          <Button
            size="sm"
            variant="secondary"
            loading={acting}
            aria-label="Restart run terminal"
            onClick={() => act(restartRun)}
          >
            <Icon name="refresh" size="sm" color="inherit" />
            Restart
          </Button>
        )}
      </header>
      {run ? (
        <div className={styles.body}>
          <TerminalView
            paneId={paneId}
            autoFocus={false}
            onData={(data) => sessionId && void ptyWrite(sessionId, data).catch(() => {})}
            onResize={(cols, rows) => sessionId && resizeSession(sessionId, cols, rows)}
            onTerminalReady={onReady}
            onTerminalDispose={() => setTerminal(null)}
          />
        </div>
      ) : null}
    </section>
  );
}
