// Notes pinned onto a mockup: the builder drops a note at a point of the page, reads or resolves
// the notes already there, and cannot place any while the designer works on the last batch.
import { useEffect, useRef, useState, type ReactNode } from "react";
import { addDiscussion, resolveDiscussion } from "../../commands/api/stages";
import { isSubmitChord } from "../../taskActions/formKeys";
import { toastStageFailure } from "../../taskPage/stageFailure";
import { Button } from "../../ui/Button";
import { Icon } from "../../ui/Icon";
import { clickPoint, type Point, type Viewport } from "./annotationGeometry";
import { MOCKUP_NOTES_ARTIFACT, noteSectionId, openNoteText, type Measurement, type MockupNote } from "./mockupNotes";
import { NoteSurface } from "./NoteSurface";
import { failureWithDetail } from "./failureText";
import { useAnnotationViewport } from "./useAnnotationViewport";
import styles from "./MockupAnnotator.module.css";

export const POPOVER_CLOSE_DELAY_MS = 150;
export const SAVE_FAILED_TEXT = "Could not save the note. Try again.";

export interface MockupAnnotatorProps {
  taskId: string;
  filename: string;
  notes: readonly MockupNote[];
  onRefresh: () => void;
  onMeasure: (filename: string, measurement: Measurement | null) => void;
  locked: boolean;
  children: ReactNode;
}

interface Draft extends Point {
  text: string;
}

function layerStyle(viewport: Viewport | null): React.CSSProperties {
  if (!viewport) return {};
  return {
    "--vp-top": `${viewport.top}px`,
    "--vp-left": `${viewport.left}px`,
    "--vp-width": `${viewport.width}px`,
    "--vp-height": `${viewport.height}px`,
    "--content-height": `${viewport.contentHeight}px`,
    "--scroll-y": `${viewport.scrollY}px`,
  } as React.CSSProperties;
}

export function MockupAnnotator({
  taskId,
  filename,
  notes,
  onRefresh,
  onMeasure,
  locked,
  children,
}: MockupAnnotatorProps) {
  const stage = useRef<HTMLDivElement>(null);
  const viewport = useAnnotationViewport(stage, (measurement) => onMeasure(filename, measurement), filename);
  const [annotating, setAnnotating] = useState(false);
  const [draft, setDraft] = useState<Draft | null>(null);
  const [saving, setSaving] = useState(false);
  const [saveError, setSaveError] = useState<string | null>(null);
  const [openNote, setOpenNote] = useState<string | null>(null);
  const closeTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const ownNotes = notes.filter((note) => note.filename === filename);
  const openCount = ownNotes.filter((note) => !note.resolved).length;

  const cancelClose = () => {
    if (closeTimer.current !== null) clearTimeout(closeTimer.current);
    closeTimer.current = null;
  };
  const closeSoon = () => {
    cancelClose();
    closeTimer.current = setTimeout(() => setOpenNote(null), POPOVER_CLOSE_DELAY_MS);
  };
  const openPopover = (id: string) => {
    cancelClose();
    setOpenNote(id);
  };
  useEffect(() => cancelClose, []);

  useEffect(() => {
    if (!locked) return;
    setAnnotating(false);
    setDraft(null);
    setOpenNote(null);
  }, [locked]);

  useEffect(() => {
    setDraft(null);
    setOpenNote(null);
  }, [filename]);

  const place = (event: React.MouseEvent<HTMLButtonElement>) => {
    const box = event.currentTarget.getBoundingClientRect();
    // A keyboard press reports no pointer position.
    const click = event.detail === 0 ? null : { x: event.clientX - box.left, y: event.clientY - box.top };
    const point = clickPoint(click, { width: box.width, height: box.height }, viewport);
    setSaveError(null);
    setDraft((previous) => ({ ...point, text: previous && previous.text.trim() !== "" ? previous.text : "" }));
  };

  // The overlay sits over the page; the wheel still scrolls the page beneath it.
  const forwardWheel = (event: React.WheelEvent) => {
    const scroll = stage.current?.querySelector<HTMLElement>("[data-mockup-scroll]");
    if (scroll) scroll.scrollTop += event.deltaY;
  };

  const save = async () => {
    if (!draft || saving || draft.text.trim() === "") return;
    setSaving(true);
    setSaveError(null);
    try {
      await addDiscussion(taskId, MOCKUP_NOTES_ARTIFACT, noteSectionId(filename, draft.x, draft.y), draft.text.trim());
      setDraft(null);
      onRefresh();
    } catch (failure) {
      setSaveError(failureWithDetail(SAVE_FAILED_TEXT, failure));
    } finally {
      setSaving(false);
    }
  };

  const resolve = (note: MockupNote) => {
    setOpenNote(null);
    resolveDiscussion(taskId, note.id).then(onRefresh, (failure: unknown) => {
      // The note stays open; the builder hears why.
      toastStageFailure(failure);
      onRefresh();
    });
  };

  const shownNote = ownNotes.find((note) => note.id === openNote) ?? null;
  const overlayBox: React.CSSProperties = viewport
    ? { top: viewport.top, left: viewport.left, width: viewport.width, height: viewport.height }
    : { inset: 0 };

  return (
    <div className={styles.annotator}>
      <div className={styles.toolbar}>
        <Button
          variant="secondary"
          size="sm"
          aria-pressed={annotating}
          disabled={locked}
          onClick={() => {
            setAnnotating(!annotating);
            if (annotating) setDraft(null);
          }}
        >
          <Icon name={annotating ? "check" : "edit"} size="sm" color="inherit" />
          {annotating ? "Done" : "Annotate"}
        </Button>
        {locked ? (
          <span className={styles.hint}>Annotating is paused while the designer revises</span>
        ) : annotating ? (
          <span className={styles.hint}>Click the mockup to drop a note, then Done</span>
        ) : null}
        {openCount > 0 ? <span className={styles.count}>{openNoteText(openCount)}</span> : null}
      </div>
      <div ref={stage} className={styles.stage} data-annotation-stage="">
        {children}
        <div className={styles.layer} style={layerStyle(viewport)} data-has-viewport={viewport ? "true" : undefined}>
          <div className={styles.content}>
            {ownNotes.map((note) => (
              <button
                key={note.id}
                type="button"
                className={styles.pin}
                data-resolved={note.resolved ? "true" : undefined}
                style={{ "--pin-x": `${note.x}%`, "--pin-y": `${note.y}%` } as React.CSSProperties}
                aria-label={
                  note.resolved ? `Note ${note.number}, resolved: ${note.body}` : `Note ${note.number}: ${note.body}`
                }
                onPointerEnter={() => openPopover(note.id)}
                onPointerLeave={closeSoon}
                onFocus={() => openPopover(note.id)}
                onBlur={closeSoon}
                onKeyDown={(event) => {
                  if (event.key === "Escape") setOpenNote(null);
                }}
              >
                {note.number}
              </button>
            ))}
          </div>
        </div>
        {annotating ? (
          <>
            <button
              type="button"
              className={styles.overlay}
              style={overlayBox}
              aria-label={`Place note on ${filename}`}
              onClick={place}
              onWheel={forwardWheel}
            />
            <span className={styles.badge}>Placing notes</span>
          </>
        ) : null}
        {draft ? (
          <NoteSurface
            point={draft}
            viewport={viewport}
            stage={stage.current}
            sizeKey={`${draft.text}|${saveError ?? ""}`}
          >
            <form
              aria-label="Add note"
              className={styles.composer}
              onSubmit={(event) => {
                event.preventDefault();
                void save();
              }}
            >
              <textarea
                autoFocus
                className={styles.text}
                placeholder="Describe the change..."
                aria-label="Note text"
                value={draft.text}
                onChange={(event) => setDraft({ ...draft, text: event.target.value })}
                onKeyDown={(event) => {
                  if (isSubmitChord(event)) {
                    event.preventDefault();
                    void save();
                  } else if (event.key === "Escape") {
                    event.preventDefault();
                    event.stopPropagation();
                    setDraft(null);
                  }
                }}
              />
              {saveError ? (
                <p role="alert" className={styles.error}>
                  {saveError}
                </p>
              ) : null}
              <div className={styles.composerActions}>
                <Button type="button" variant="ghost" size="sm" onClick={() => setDraft(null)}>
                  Cancel
                </Button>
                <Button type="submit" variant="accent" size="sm" disabled={draft.text.trim() === ""} loading={saving}>
                  Add note
                </Button>
              </div>
            </form>
          </NoteSurface>
        ) : null}
        {shownNote && !draft ? (
          <NoteSurface
            point={shownNote}
            viewport={viewport}
            stage={stage.current}
            onPointerEnter={cancelClose}
            onPointerLeave={closeSoon}
            onFocus={cancelClose}
            onBlur={closeSoon}
          >
            <div
              role="dialog"
              aria-label={`Note by ${shownNote.authorName}`}
              className={styles.popover}
              onKeyDown={(event) => {
                if (event.key === "Escape") setOpenNote(null);
              }}
            >
              <p className={styles.body}>{shownNote.body}</p>
              <div className={styles.popoverFooter}>
                <span className={styles.author}>{shownNote.authorName}</span>
                {shownNote.resolved ? (
                  <span className={styles.resolved}>Resolved</span>
                ) : (
                  <Button variant="ghost" size="sm" onClick={() => resolve(shownNote)}>
                    Resolve
                  </Button>
                )}
              </div>
            </div>
          </NoteSurface>
        ) : null}
      </div>
    </div>
  );
}
