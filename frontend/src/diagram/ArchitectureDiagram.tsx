// The architecture diagram of a task: rendered from its Mermaid source, with zoom and a
// fullscreen mode. A diagram that cannot render says so and leaves the rest of the view alone.
import { useEffect, useId, useLayoutEffect, useRef, useState } from "react";
import { errorText } from "../commands/errors";
import { reportError } from "../reporting/crash";
import { Icon } from "../ui/Icon";
import { clampZoom, ZOOM_INITIAL, ZOOM_MAX, ZOOM_MIN, zoomIn, zoomLabel, zoomOut } from "./diagramZoom";
import { renderMermaid } from "./renderMermaid";
import styles from "./ArchitectureDiagram.module.css";

type RenderState = { status: "loading" } | { status: "rendered"; svg: string } | { status: "error"; message: string };

const MERMAID_RENDER_FAILED = "Mermaid render failed";
const FIT_PADDING = 8;

/**
 * Fits the drawing's view box to what it covers once it lies in the page: the renderer measures
 * in a scratch element, and its box can cut off one side of the chart or leave a wide margin.
 */
function fitViewBox(svg: SVGSVGElement | null): void {
  if (!svg || typeof svg.getBBox !== "function") return;
  const box = svg.getBBox();
  if (!(box.width > 0 && box.height > 0)) return;
  svg.setAttribute(
    "viewBox",
    `${box.x - FIT_PADDING} ${box.y - FIT_PADDING} ${box.width + 2 * FIT_PADDING} ${box.height + 2 * FIT_PADDING}`,
  );
}

export function ArchitectureDiagram({ diagram }: { diagram: string }) {
  // The renderer builds selectors from the id, so only plain characters go into it.
  const prefix = `arch-mermaid-${useId().replace(/[^A-Za-z0-9_-]/g, "")}`;
  const [state, setState] = useState<RenderState>({ status: "loading" });
  const [zoom, setZoom] = useState(ZOOM_INITIAL);
  const [fullscreen, setFullscreen] = useState(false);
  const blank = diagram.trim() === "";
  const canvas = useRef<HTMLDivElement>(null);
  const svgText = state.status === "rendered" ? state.svg : null;
  useLayoutEffect(() => {
    if (svgText !== null) fitViewBox(canvas.current?.querySelector("svg") ?? null);
  }, [svgText]);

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
      {fullscreen && (
        <div className={styles.backdrop} data-testid="arch-diagram-backdrop" onClick={() => setFullscreen(false)} />
      )}
      <figure className={styles.figure} data-fullscreen={fullscreen ? "true" : undefined}>
        <div className={styles.toolbar}>
          <div role="group" aria-label="Zoom diagram" className={styles.zoomGroup}>
            <button
              type="button"
              className={styles.tool}
              aria-label="Zoom out"
              title="Zoom out"
              disabled={zoom <= ZOOM_MIN}
              onClick={() => setZoom(zoomOut)}
            >
              <Icon name="remove" size="sm" color="inherit" />
            </button>
            {/* The name carries the shown level too, so that speech and sight agree. */}
            <button
              type="button"
              className={styles.tool}
              aria-label={`Reset zoom ${zoomLabel(zoom)}`}
              title="Reset zoom"
              onClick={() => setZoom(clampZoom(ZOOM_INITIAL))}
            >
              {zoomLabel(zoom)}
            </button>
            <button
              type="button"
              className={styles.tool}
              aria-label="Zoom in"
              title="Zoom in"
              disabled={zoom >= ZOOM_MAX}
              onClick={() => setZoom(zoomIn)}
            >
              <Icon name="add" size="sm" color="inherit" />
            </button>
          </div>
          <button
            type="button"
            className={styles.tool}
            aria-label={fullscreenLabel}
            title={fullscreenLabel}
            onClick={() => setFullscreen((on) => !on)}
          >
            <Icon name={fullscreen ? "close" : "fullscreen"} size="sm" color="inherit" />
          </button>
        </div>
        <div className={styles.viewport}>
          {/* The renderer's strict mode has already cleaned the labels; the SVG is its own markup. */}
          <div
            ref={canvas}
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
