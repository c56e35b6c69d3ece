// A file tab: one project file, read-only, highlighted, with line numbers,
// a line marker, word wrap and a status bar. A long file is windowed (WindowedCode).
import { useEffect, useMemo, useRef, useState } from "react";
import { copyToClipboard } from "../notices/copyToClipboard";
import { readFileContent } from "../commands/api/backlog";
import { telemetryTrack } from "../commands/api/sync";
import { errorText } from "../commands/errors";
import { highlightFile, languageOfPath } from "../markdown/renderMarkdown";
import { PLAIN_TEXT } from "../markdown/languages";
import { Icon } from "../ui/Icon";
import { fileExtension, formatFileSize, languageDisplayName, lineCountLabel, utf8Length } from "./fileFacts";
import styles from "./FileViewer.module.css";
import { WINDOW_FROM_LINES, WindowedCode } from "./WindowedCode";

const lineCountOf = (text: string): number => {
  let count = 1;
  for (let at = text.indexOf("\n"); at >= 0; at = text.indexOf("\n", at + 1)) count++;
  return count;
};

interface Loaded {
  path: string;
  text: string | null;
  error: string | null;
  highlighted: string | null;
}

const READING = (path: string): Loaded => ({ path, text: null, error: null, highlighted: null });

export function FileViewer({ filePath }: { filePath: string }) {
  const [loaded, setLoaded] = useState<Loaded>(() => READING(filePath));
  const [wrap, setWrap] = useState(false);
  const [markedLine, setMarkedLine] = useState<number | null>(null);
  const language = languageOfPath(filePath);

  useEffect(() => {
    let shown = true;
    setLoaded(READING(filePath));
    setWrap(false);
    setMarkedLine(null);
    readFileContent(filePath).then(
      (value) => {
        if (!shown) return;
        const text = typeof value === "string" ? value : String(value ?? "");
        setLoaded({ path: filePath, text, error: null, highlighted: null });
        telemetryTrack("file.opened", { file_extension: fileExtension(filePath) }).catch(() => {});
        // A long file is coloured piece by piece as it is shown, never whole at once.
        if (language === PLAIN_TEXT || lineCountOf(text) > WINDOW_FROM_LINES) return;
        void highlightFile(text, language).then((html) => {
          if (shown && html) setLoaded((state) => (state.path === filePath ? { ...state, highlighted: html } : state));
        });
      },
      (failure: unknown) => {
        if (shown) setLoaded({ path: filePath, text: null, error: errorText(failure) ?? "", highlighted: null });
      },
    );
    return () => {
      shown = false;
    };
  }, [filePath, language]);

  // A state left from the previous path is never shown under the new one.
  const current = loaded.path === filePath ? loaded : READING(filePath);
  const loading = current.text === null && current.error === null;
  const lines = useMemo(() => (current.text === null ? [] : current.text.split("\n")), [current.text]);
  const content = useRef<HTMLDivElement>(null);
  const bytes = useMemo(() => (current.text === null ? 0 : utf8Length(current.text)), [current.text]);
  const mark = (line: number) => setMarkedLine((marked) => (marked === line ? null : line));

  return (
    <div className={styles.viewer} data-testid="file-viewer" data-path={filePath} data-recording-block="">
      <div className={styles.header}>
        <Icon name="file" size="sm" />
        {/* The tab's one top heading: a screen reader's outline starts at the file. */}
        <h1 className={styles.path} title={filePath}>
          {filePath}
        </h1>
        <button
          type="button"
          className={styles.headerButton}
          aria-label="Copy path"
          title="Copy path"
          onClick={() => void copyToClipboard(filePath, "Path copied")}
        >
          <Icon name="copy" size="sm" color="inherit" />
        </button>
        <button
          type="button"
          className={styles.headerButton}
          aria-label="Toggle word wrap"
          title="Word wrap"
          aria-pressed={wrap}
          data-active={wrap || undefined}
          onClick={() => setWrap((on) => !on)}
        >
          <Icon name="list" size="sm" color="inherit" />
        </button>
      </div>

      <div className={styles.content} ref={content}>
        {loading ? (
          <div className={styles.message}>Loading...</div>
        ) : current.error !== null ? (
          <div className={styles.message} data-tone="error" role="alert">
            <Icon name="error" size="sm" color="error" />
            <span>{current.error}</span>
          </div>
        ) : lines.length > WINDOW_FROM_LINES ? (
          <div className={styles.body} data-wrap={wrap || undefined}>
            <WindowedCode
              lines={lines}
              language={language}
              colour={language !== PLAIN_TEXT}
              wrap={wrap}
              markedLine={markedLine}
              onMark={mark}
              area={content}
            />
          </div>
        ) : (
          <div className={styles.body} data-wrap={wrap || undefined}>
            <div className={styles.gutter} aria-label="Line numbers">
              {lines.map((_, index) => {
                const line = index + 1;
                return (
                  <button
                    key={line}
                    type="button"
                    tabIndex={-1}
                    className={styles.lineNumber}
                    data-marked={markedLine === line || undefined}
                    onClick={() => mark(line)}
                  >
                    {line}
                  </button>
                );
              })}
            </div>
            <div className={styles.code} data-wrap={wrap || undefined} data-testid="file-viewer-code">
              {markedLine !== null ? (
                <div
                  className={styles.lineMarker}
                  data-testid="file-viewer-line-marker"
                  style={{ top: `calc(${markedLine - 1} * var(--text-code-line-height) * var(--text-code-size))` }}
                />
              ) : null}
              {current.highlighted ? (
                <div className={styles.highlighted} dangerouslySetInnerHTML={{ __html: current.highlighted }} />
              ) : (
                <pre className={styles.plain}>
                  <code>{current.text}</code>
                </pre>
              )}
            </div>
          </div>
        )}
      </div>

      {current.text !== null ? (
        <div className={styles.statusBar} data-testid="file-viewer-status">
          <span>{languageDisplayName(language)}</span>
          <span>{lineCountLabel(lines.length)}</span>
          <span>{formatFileSize(bytes)}</span>
        </div>
      ) : null}
    </div>
  );
}
