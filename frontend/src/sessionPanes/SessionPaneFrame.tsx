// What a chat tab and a build tab share: the header bar, the error banner, and the body with the
// agent's terminal (under the compaction nudge) beside the tab's own right column.
import type { ReactNode } from "react";
import { useShallow } from "zustand/react/shallow";
import { CompactionNudge } from "../autonomy/CompactionNudge";
import { ContextGauge } from "../autonomy/ContextGauge";
import { selectGauge, useContextReadingStore } from "../stores/contextReadingStore";
import { StageTerminal } from "../taskPage/StageTerminal";
import { SessionHeaderBar } from "./SessionHeaderBar";
import type { SessionKind } from "./sessionTexts";
import type { SessionAgent } from "./useSessionAgent";
import styles from "./SessionPane.module.css";

export interface SessionPaneFrameProps {
  kind: SessionKind;
  ownerId: string;
  title: string;
  live: boolean;
  /** A session ran before and none runs now. */
  resumable: boolean;
  agent: SessionAgent;
  onRename: (title: string) => void;
  side: ReactNode;
}

function SessionGauge({ kind, ownerId }: { kind: SessionKind; ownerId: string }) {
  // The back end reports a chat's or build's readings under its own kind as the stage too.
  const gauge = useContextReadingStore(useShallow((state) => selectGauge(state, kind, ownerId, kind)));
  return <ContextGauge {...gauge} />;
}

export function SessionPaneFrame({
  kind,
  ownerId,
  title,
  live,
  resumable,
  agent,
  onRename,
  side,
}: SessionPaneFrameProps) {
  return (
    <div
      className={styles.pane}
      data-testid={`${kind}-pane`}
      data-owner-id={ownerId}
      data-live={live ? "true" : undefined}
    >
      <SessionHeaderBar
        kind={kind}
        title={title}
        live={live}
        starting={agent.starting}
        resumable={resumable}
        gauge={<SessionGauge kind={kind} ownerId={ownerId} />}
        onRename={onRename}
        onStop={() => void agent.stop()}
        onResume={() => void agent.resume()}
      />
      {agent.error ? (
        <div className={styles.error} role="alert">
          {agent.error}
        </div>
      ) : null}
      <div className={styles.body}>
        <div className={styles.terminalColumn} data-session={agent.pty.sessionId ?? ""} data-status={agent.pty.status}>
          <CompactionNudge ownerKind={kind} ownerId={ownerId} stage={kind} />
          <StageTerminal
            paneId={ownerId}
            stage={kind}
            onData={(data) => void agent.pty.write(data)}
            onResize={agent.pty.resize}
            onTerminalReady={agent.setTerminal}
            onTerminalDispose={() => agent.setTerminal(null)}
          />
        </div>
        {side}
      </div>
    </div>
  );
}
