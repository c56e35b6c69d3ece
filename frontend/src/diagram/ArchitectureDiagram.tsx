// The architecture diagram of a task: rendered from its Mermaid source, with zoom and a
// fullscreen mode. A diagram that cannot render says so and leaves the rest of the view alone.
import { useEffect, useId, useState } from "react";
import { errorText } from "../commands/errors";
import { reportError } from "../reporting/crash";
import { Icon } from "../ui/Icon";
import { clampZoom, ZOOM_INITIAL, ZOOM_MAX, ZOOM_MIN, zoomIn, zoomLabel, zoomOut } from "./diagramZoom";
import { renderMermaid } from "./renderMermaid";
import styles from "./ArchitectureDiagram.module.css";

type RenderState = { status: "loading" } | { status: "rendered"; svg: string } | { status: "error"; message: string };

const MERMAID_RENDER_FAILED = "Mermaid render failed";

export function ArchitectureDiagram({ diagram }: { diagram: string }) {
  // The renderer builds selectors from the id, so only plain characters go into it.
  const prefix = `arch-mermaid-${useId().replace(/[^A-Za-z0-9_-]/g, "")}`;
  const [state, setState] = useState<RenderState>({ status: "loading" });
  const [zoom, setZoom] = useState(ZOOM_INITIAL);
  const [fullscreen, setFullscreen] = useState(false);
  const blank = diagram.trim() === "";

  useEffect(() => {
    if (blank) return;
    let current = true;
    setState({ status: "loading" });
    renderMermaid(prefix, diagram).then(
      (svg) => {
        if (current) setState({ status: "rendered", svg });
      },
      (error: unknown) => {
        if (!current) return;
        console.warn("Mermaid render failed:", error);
        reportError({ category: "architecture.diagram", tags: { surface: "arch-mermaid-hero" } }, error);
        const message = (errorText(error) ?? "").trim();
        setState({ status: "error", message: message === "" ? MERMAID_RENDER_FAILED : message });
      },
    );
    return () => {
      current = false;
    };
  }, [blank, diagram, prefix]);

  useEffect(() => {
    if (!fullscreen) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") setFullscreen(false);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [fullscreen]);

  if (blank) return null;
  if (state.status === "loading") {
    return (
      <div className={styles.loading}>
        <span className={styles.dot} aria-hidden="true" />
        Rendering diagram...
      </div>
    );
  }
  if (state.status === "error") {
    return (
      <div className={styles.error} role="status">
        <Icon name="warning" color="warning" />
        <div>
          <p className={styles.errorTitle}>Diagram could not be rendered</p>
          <p className={styles.errorText}>The architecture summary and scorecard below are unaffected.</p>
          <code className={styles.errorMessage}>{state.message}</code>
        </div>
      </div>
    );
  }
  const fullscreenLabel = fullscreen ? "Exit fullscreen" : "View fullscreen";
  return (
    <>
      {fullscreen && <div className={styles.backdrop} data-testid="arch-diagram-backdrop" onClick={() => setFullscreen(false)} />}
      <figure className={styles.figure} data-fullscreen={fullscreen ? "true" : undefined}>
        <div className={styles.toolbar}>
          <div role="group" aria-label="Zoom diagram" className={styles.zoomGroup}>
            <button type="button" className={styles.tool} aria-label="Zoom out" title="Zoom out" disabled={zoom <= ZOOM_MIN} onClick={() => setZoom(zoomOut)}>
              <Icon name="remove" size="sm" color="inherit" />
            </button>
            <button type="button" className={styles.tool} aria-label="Reset zoom" title="Reset zoom" onClick={() => setZoom(clampZoom(ZOOM_INITIAL))}>
              {zoomLabel(zoom)}
            </button>
            <button type="button" className={styles.tool} aria-label="Zoom in" title="Zoom in" disabled={zoom >= ZOOM_MAX} onClick={() => setZoom(zoomIn)}>
              <Icon name="add" size="sm" color="inherit" />
            </button>
          </div>
          <button type="button" className={styles.tool} aria-label={fullscreenLabel} title={fullscreenLabel} onClick={() => setFullscreen((on) => !on)}>
            <Icon name={fullscreen ? "close" : "fullscreen"} size="sm" color="inherit" />
          </button>
        </div>
        <div className={styles.viewport}>
          {/* The renderer's strict mode has already cleaned the labels; the SVG is its own markup. */}
          <div
            className={styles.canvas}
            data-testid="arch-mermaid-hero"
            style={{ "--arch-canvas-width": `${zoom * 100}%` } as React.CSSProperties}
            dangerouslySetInnerHTML={{ __html: state.svg }}
          />
        </div>
      </figure>
    </>
  );
}
