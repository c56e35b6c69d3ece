// One mockup page in a sandboxed frame that may run its own scripts but reaches nothing of the
// application; the frame grows to the height its page reports, inside a scrolling container.
import { useEffect, useMemo, useRef, useState } from "react";
import { cachedMockup, loadMockup, withMeasuringScript } from "./mockupCache";
import { MOCKUP_REMEASURE, REMEASURE_AGAIN_MS, reportedHeight } from "./frameMessages";
import styles from "./MockupFrame.module.css";

export interface MockupFrameProps {
  taskId: string;
  filename: string;
}

type Load = { filename: string; html: string | null; failed: boolean };

function useMockupHtml(taskId: string, filename: string): Load {
  const [load, setLoad] = useState<Load>(() => ({
    filename,
    html: cachedMockup(taskId, filename) ?? null,
    failed: false,
  }));
  useEffect(() => {
    const known = cachedMockup(taskId, filename);
    setLoad({ filename, html: known ?? null, failed: false });
    if (known !== undefined) return;
    let current = true;
    loadMockup(taskId, filename).then(
      (html) => current && setLoad({ filename, html, failed: false }),
      () => current && setLoad({ filename, html: null, failed: true }),
    );
    return () => {
      current = false;
    };
  }, [taskId, filename]);
  return load.filename === filename ? load : { filename, html: cachedMockup(taskId, filename) ?? null, failed: false };
}

export function MockupFrame({ taskId, filename }: MockupFrameProps) {
  const { html, failed } = useMockupHtml(taskId, filename);
  const frame = useRef<HTMLIFrameElement>(null);
  const [measured, setMeasured] = useState<{ filename: string; height: number } | null>(null);
  const document = useMemo(() => (html === null ? null : withMeasuringScript(html)), [html]);

  useEffect(() => {
    const onMessage = (event: MessageEvent) => {
      const height = reportedHeight(event, frame.current?.contentWindow);
      if (height !== null) setMeasured({ filename, height });
    };
    window.addEventListener("message", onMessage);
    return () => window.removeEventListener("message", onMessage);
  }, [filename]);

  const again = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(
    () => () => {
      if (again.current !== null) clearTimeout(again.current);
    },
    [],
  );
  const onLoad = () => {
    const ask = () => frame.current?.contentWindow?.postMessage({ type: MOCKUP_REMEASURE }, "*");
    ask();
    if (again.current !== null) clearTimeout(again.current);
    again.current = setTimeout(ask, REMEASURE_AGAIN_MS);
  };

  if (document === null) {
    if (failed)
      return (
        <div className={styles.error} role="alert">
          {`Could not load ${filename}. Regenerate the design to recreate it.`}
        </div>
      );
    return <div className={styles.skeleton} data-testid="mockup-skeleton" aria-label={`Loading ${filename}`} />;
  }
  const height = measured?.filename === filename ? measured.height : null;
  return (
    <figure className={styles.figure}>
      <div className={styles.scroll} data-mockup-scroll="">
        <iframe
          ref={frame}
          className={styles.frame}
          title={filename}
          sandbox="allow-scripts"
          srcDoc={document}
          onLoad={onLoad}
          data-measured={height !== null ? "true" : undefined}
          style={height !== null ? ({ "--content-height": `${height}px` } as React.CSSProperties) : undefined}
        />
      </div>
      <figcaption className={styles.caption}>{filename}</figcaption>
    </figure>
  );
}
