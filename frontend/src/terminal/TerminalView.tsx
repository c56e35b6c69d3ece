// A pooled terminal widget shown in a container: fitted to it and sized to the
// backend. It takes focus only when its pane asks (autoFocus), never on its own.
import type { Terminal } from "@xterm/xterm";
import { useEffect, useRef } from "react";
import { reportError } from "../reporting/crash";
import { typingUnsettled } from "../ui/typingSettled";
import { loadTerminalKit, loadedTerminalKit } from "./terminalKit";
import { terminalPool } from "./terminalPool";
import styles from "./TerminalView.module.css";

export const RESIZE_QUIET_MS = 100;

export interface TerminalViewProps {
  paneId: string;
  stage?: string;
  onData?: (data: string) => void;
  onResize?: (cols: number, rows: number) => void;
  onTerminalReady?: (terminal: Terminal) => void;
  onTerminalDispose?: () => void;
  onCrossStageReset?: () => void;
  active?: boolean;
  autoFocus?: boolean;
}

function fontsReady(): Promise<unknown> {
  const fonts = (document as Document & { fonts?: { ready?: Promise<unknown> } }).fonts;
  return fonts?.ready ?? Promise.resolve();
}

export function TerminalView(props: TerminalViewProps) {
  const { paneId, stage, active = true, autoFocus = false } = props;
  const container = useRef<HTMLDivElement>(null);
  const latest = useRef(props);
  latest.current = props;
  const activeRef = useRef(active);
  const terminalRef = useRef<Terminal | null>(null);
  const fitRef = useRef<(() => void) | null>(null);
  const frame = useRef<number | null>(null);

  useEffect(() => {
    const element = container.current;
    if (!element) return;
    let unbind: (() => void) | null = null;
    let unmounted = false;
    // The widget's code arrives with the first terminal shown; later panes bind at once.
    if (loadedTerminalKit()) unbind = bind(element);
    else
      loadTerminalKit().then(
        () => {
          if (!unmounted) unbind = bind(element);
        },
        // A widget that cannot load leaves the pane empty; the next mount tries again.
        (failure: unknown) => reportError({ category: "terminal", extra: { paneId } }, failure),
      );
    return () => {
      unmounted = true;
      unbind?.();
    };
  }, [paneId, stage]);

  function bind(element: HTMLDivElement): () => void {
    const { terminal, fit, crossStageReset } = terminalPool.acquire(paneId, element, stage);
    terminalRef.current = terminal;
    if (crossStageReset) latest.current.onCrossStageReset?.();
    terminal.options.cursorBlink = activeRef.current;
    terminalPool.setDataSink(paneId, (data) => latest.current.onData?.(data));
    if (activeRef.current) {
      terminalPool.loadWebglIfNeeded(paneId);
      // Keys still arriving belong to the field they were typed in (a dialog that just closed).
      if (latest.current.autoFocus && !typingUnsettled()) terminal.focus();
    }

    let fonts = false;
    let disposed = false;
    let resizeTimer: ReturnType<typeof setTimeout> | null = null;
    const report = () => {
      if (resizeTimer !== null) clearTimeout(resizeTimer);
      resizeTimer = setTimeout(() => {
        resizeTimer = null;
        if (terminalPool.shouldEmitResize(paneId, terminal.cols, terminal.rows))
          latest.current.onResize?.(terminal.cols, terminal.rows);
      }, RESIZE_QUIET_MS);
    };
    const fitNow = () => {
      if (!fonts || disposed || element.clientWidth <= 0 || element.clientHeight <= 0) return;
      try {
        fit.fit();
      } catch {
        return;
      }
      report();
    };
    fitRef.current = fitNow;
    const fitNextFrame = () => {
      if (frame.current !== null) return;
      frame.current = requestAnimationFrame(() => {
        frame.current = null;
        fitNow();
      });
    };
    fontsReady().then(() => {
      fonts = true;
      if (activeRef.current) {
        fitNow();
        fitNextFrame();
      }
    });

    latest.current.onTerminalReady?.(terminal);
    const observer =
      typeof ResizeObserver === "undefined" ? null : new ResizeObserver(() => activeRef.current && fitNextFrame());
    observer?.observe(element);
    const onFocus = () => {
      if (activeRef.current && latest.current.autoFocus) terminal.focus();
    };
    window.addEventListener("focus", onFocus);

    return () => {
      disposed = true;
      window.removeEventListener("focus", onFocus);
      if (frame.current !== null) cancelAnimationFrame(frame.current);
      frame.current = null;
      if (resizeTimer !== null) clearTimeout(resizeTimer);
      observer?.disconnect();
      terminalPool.release(paneId);
      terminalRef.current = null;
      fitRef.current = null;
      latest.current.onTerminalDispose?.();
    };
  }

  useEffect(() => {
    const wasActive = activeRef.current;
    activeRef.current = active;
    const terminal = terminalRef.current;
    if (!terminal || wasActive === active) return;
    terminal.options.cursorBlink = active;
    if (!active) return;
    terminalPool.loadWebglIfNeeded(paneId);
    const handle = requestAnimationFrame(() => {
      fitRef.current?.();
      if (autoFocus && !typingUnsettled()) terminal.focus();
    });
    return () => cancelAnimationFrame(handle);
  }, [active, autoFocus, paneId]);

  return <div ref={container} className={styles.container} data-recording-block="" />;
}
