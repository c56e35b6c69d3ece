// The bar atop a chat or build tab: its icon and name (click to rename), and on the right the
// context gauge, the live state and the Stop or Resume button.
import { useEffect, useRef, useState, type ReactNode } from "react";
import { Badge } from "../ui/Badge";
import { Button } from "../ui/Button";
import { Icon } from "../ui/Icon";
import { SESSION_TEXTS, type SessionKind } from "./sessionTexts";
import styles from "./SessionHeaderBar.module.css";

export interface SessionHeaderBarProps {
  kind: SessionKind;
  title: string;
  live: boolean;
  starting: boolean;
  resumable: boolean;
  gauge?: ReactNode;
  onRename: (title: string) => void;
  onStop: () => void;
  onResume: () => void;
}

/** The name to save from what was typed: none when it is blank or the same as now. */
export function renamedTitle(typed: string, current: string): string | null {
  const trimmed = typed.trim();
  return trimmed === "" || trimmed === current ? null : trimmed;
}

function TitleEditor({ kind, title, onRename }: Pick<SessionHeaderBarProps, "kind" | "title" | "onRename">) {
  const texts = SESSION_TEXTS[kind];
  const [editing, setEditing] = useState(false);
  const [draft, setDraft] = useState(title);
  const input = useRef<HTMLInputElement>(null);
  // One edit ends once: the save button's press, Enter and the blur that follows must not save twice.
  const open = useRef(false);

  useEffect(() => {
    if (!editing) setDraft(title);
  }, [title, editing]);

  useEffect(() => {
    if (!editing) return;
    // Selecting alone does not move the focus to the field.
    input.current?.focus();
    input.current?.select();
  }, [editing]);

  const begin = () => {
    open.current = true;
    setDraft(title);
    setEditing(true);
  };
  const finish = (save: boolean) => {
    if (!open.current) return;
    open.current = false;
    setEditing(false);
    const next = save ? renamedTitle(input.current?.value ?? draft, title) : null;
    if (next !== null) onRename(next);
  };

  if (!editing) {
    return (
      <button
        type="button"
        className={styles.title}
        title="Click to rename"
        aria-label={`${texts.renameCurrent}"${title}"`}
        onClick={begin}
      >
        {title}
      </button>
    );
  }
  return (
    <span className={styles.editor}>
      <input
        ref={input}
        className={styles.input}
        value={draft}
        aria-label={texts.renameField}
        onChange={(event) => setDraft(event.target.value)}
        onBlur={() => finish(true)}
        onKeyDown={(event) => {
          if (event.nativeEvent.isComposing) return;
          if (event.key === "Enter") {
            event.preventDefault();
            finish(true);
          } else if (event.key === "Escape") {
            event.preventDefault();
            // The tab's view must not take the Escape as its own.
            event.stopPropagation();
            finish(false);
          }
        }}
      />
      <Button
        variant="ghost"
        size="sm"
        aria-label={texts.saveName}
        title="Save (Enter)"
        onPointerDown={(event) => {
          // Saved before the input loses the focus, so the press is not lost to the blur.
          event.preventDefault();
          finish(true);
        }}
        onClick={() => finish(true)}
      >
        <Icon name="check" size="sm" color="inherit" />
      </Button>
    </span>
  );
}

export function SessionHeaderBar({
  kind,
  title,
  live,
  starting,
  resumable,
  gauge,
  onRename,
  onStop,
  onResume,
}: SessionHeaderBarProps) {
  const texts = SESSION_TEXTS[kind];
  return (
    <div className={styles.bar} data-recording-allow="" data-testid="session-header">
      <span className={styles.icon}>
        <Icon name={texts.icon} size="sm" />
      </span>
      {/* The pane's heading: the session's title, whether shown or being renamed. */}
      <h1 className={styles.heading}>
        <TitleEditor kind={kind} title={title} onRename={onRename} />
      </h1>
      <span className={styles.controls}>
        {gauge ? (
          <>
            {gauge}
            <span className={styles.separator} aria-hidden="true" />
          </>
        ) : null}
        {starting && !live ? <Badge variant="default">Starting</Badge> : null}
        {live ? (
          <Badge variant="active">
            <span className={styles.liveDot} aria-hidden="true" />
            Live
          </Badge>
        ) : null}
        {live ? (
          <Button variant="ghost" size="sm" aria-label={texts.stop} title={texts.stop} onClick={onStop}>
            Stop
          </Button>
        ) : null}
        {!live && resumable && !starting ? (
          <Button variant="accent" size="sm" aria-label={texts.resume} title={texts.resume} onClick={onResume}>
            Resume
          </Button>
        ) : null}
      </span>
    </div>
  );
}
