// The full-window side-by-side view of one changed file, with context to expand
// between its hunks and the keyboard's arrows to move through the files.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { Badge } from "../ui/Badge";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { WindowedRows } from "../ui/WindowedRows";
import type { AssessedFile } from "./assessDiff";
import { EXPAND_STEP, expandGap, type ContextGap } from "./contextGaps";
import { diffBody, hiddenLinesLabel, type BodyItem, type Expansions } from "./diffBody";
import { changeLabel, MINUS, riskBadge, riskLabel, shownPath } from "./diffLabels";
import { sideBySideRows, type RowSide } from "./sideBySide";
import { useFileLines } from "./useFileLines";
import styles from "./DiffViewer.module.css";

export interface DiffViewerProps {
  open: boolean;
  files: readonly AssessedFile[];
  index: number;
  baseBranch: string;
  taskId: string;
  includeWorkingTree: boolean;
  currentLabel: string;
  /** A new-file line to bring to the middle of the view once the file shows. */
  focusLine: number | null;
  onNavigate: (index: number) => void;
  onClose: () => void;
}

export function DiffViewer(props: DiffViewerProps) {
  const file = props.files[props.index];
  if (!props.open || !file) return null;
  return (
    <Dialog open onClose={props.onClose} label={`Changes to ${file.path}`} size="full">
      {/* Mounted per opening, so file lines and opened context start afresh each time. */}
      <OpenViewer {...props} file={file} />
    </Dialog>
  );
}

function OpenViewer({
  files,
  index,
  file,
  baseBranch,
  taskId,
  includeWorkingTree,
  currentLabel,
  focusLine,
  onNavigate,
  onClose,
}: DiffViewerProps & { file: AssessedFile }) {
  const wantsLines = file.changeKind !== "binary" && file.changeKind !== "deleted";
  const lines = useFileLines(taskId, wantsLines ? file.path : null, includeWorkingTree);
  const latest = useRef({ index, count: files.length, onNavigate });
  latest.current = { index, count: files.length, onNavigate };

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const { index: at, count, onNavigate: go } = latest.current;
      const next = event.key === "ArrowLeft" ? at - 1 : event.key === "ArrowRight" ? at + 1 : at;
      if (next === at || next < 0 || next >= count) return;
      // Two presses before the next render each move one file.
      latest.current.index = next;
      go(next);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  const change = changeLabel(file.changeKind);
  return (
    <div className={styles.viewer} data-testid="diff-viewer">
      <header className={styles.header}>
        <h2 className={styles.path}>{shownPath(file)}</h2>
        {change && <Badge>{change}</Badge>}
        <span className={styles.counts}>
          <span className={styles.additions}>+{file.additions}</span>{" "}
          <span className={styles.deletions}>{MINUS + file.deletions}</span>
        </span>
        <Badge variant={riskBadge(file.risk.level)}>{riskLabel(file.risk.level)}</Badge>
        <span className={styles.spacer} />
        <span className={styles.position}>
          {index + 1} of {files.length}
        </span>
        <Button variant="secondary" size="sm" disabled={index <= 0} onClick={() => onNavigate(index - 1)}>
          Previous
        </Button>
        <Button
          variant="secondary"
          size="sm"
          disabled={index >= files.length - 1}
          onClick={() => onNavigate(index + 1)}
        >
          Next
        </Button>
        <Button variant="ghost" size="sm" aria-label="Close diff viewer" onClick={onClose}>
          Close
        </Button>
      </header>
      {file.annotation && (
        <p className={styles.note}>
          <strong>Note</strong> {file.annotation}
        </p>
      )}
      <div className={styles.columns} aria-hidden="true">
        <span>{baseBranch ? `${baseBranch} (base)` : "base"}</span>
        <span>{currentLabel}</span>
      </div>
      {file.changeKind === "binary" ? (
        <p className={styles.message}>Binary file changed</p>
      ) : file.hunks.length === 0 ? (
        <p className={styles.message}>No content changes</p>
      ) : (
        // Keyed by file, so the opened context and the scroll position belong to the file shown.
        <FileBody
          key={file.path}
          file={file}
          fileLines={lines?.status === "ready" ? lines.lines : null}
          focusLine={focusLine}
        />
      )}
    </div>
  );
}

function FileBody({
  file,
  fileLines,
  focusLine,
}: {
  file: AssessedFile;
  fileLines: readonly string[] | null;
  focusLine: number | null;
}) {
  const rowsPerHunk = useMemo(() => file.hunks.map(sideBySideRows), [file]);
  const [expansions, setExpansions] = useState<Expansions>({});
  const items = useMemo(
    () => diffBody(file.hunks, rowsPerHunk, fileLines, expansions),
    [file, rowsPerHunk, fileLines, expansions],
  );
  const scroller = useRef<HTMLDivElement>(null);
  const focusIndex =
    focusLine === null ? -1 : items.findIndex((item) => item.type === "row" && item.row.right?.lineNo === focusLine);

  // Once per file shown: the focused line to the middle, else the top. Opening context later does not move the view.
  const placed = useRef(false);
  useLayoutEffect(() => {
    if (placed.current || !scroller.current) return;
    placed.current = true;
    const row = focusIndex >= 0 ? scroller.current.querySelector<HTMLElement>(`[data-new-line="${focusLine}"]`) : null;
    if (row && typeof row.scrollIntoView === "function") row.scrollIntoView({ block: "center" });
    else if (focusIndex < 0) scroller.current.scrollTop = 0;
  }, [focusIndex, focusLine]);

  const expand = (gap: ContextGap, edge: "top" | "bottom") =>
    setExpansions((known) => ({ ...known, [gap.key]: expandGap(gap, known[gap.key], edge) }));

  return (
    <div ref={scroller} className={styles.body} data-testid="diff-body">
      <WindowedRows
        items={items}
        rowKey={(item) => item.key}
        // Opened context moves the focused row down; the view stays where the builder put it.
        revealIndex={focusIndex >= 0 && Object.keys(expansions).length === 0 ? focusIndex : undefined}
        className={styles.rows}
        renderRow={(item) => <BodyRow item={item} onExpand={expand} />}
      />
    </div>
  );
}

function Side({ side, kind }: { side: RowSide | null; kind: "del" | "add" }) {
  if (!side) {
    return (
      <>
        <span className={styles.lineNo} />
        <span className={styles.text} data-empty="true" />
      </>
    );
  }
  const changed = side.changed ? kind : undefined;
  return (
    <>
      <span className={styles.lineNo} data-changed={changed}>
        {side.lineNo}
      </span>
      <span className={styles.text} data-changed={changed} title={side.text.length > 160 ? side.text : undefined}>
        {side.text}
      </span>
    </>
  );
}

function BodyRow({ item, onExpand }: { item: BodyItem; onExpand: (gap: ContextGap, edge: "top" | "bottom") => void }) {
  if (item.type === "hunk") return <div className={styles.hunk}>{item.header}</div>;
  if (item.type === "gap") {
    const step = Math.min(EXPAND_STEP, item.hidden);
    return (
      <div className={styles.gap}>
        {item.offersDown && (
          <button
            type="button"
            className={styles.expand}
            aria-label={`Expand ${step} lines down`}
            title={`Expand ${step} lines down`}
            onClick={() => onExpand(item.gap, "top")}
          >
            ↓
          </button>
        )}
        {item.offersUp && (
          <button
            type="button"
            className={styles.expand}
            aria-label={`Expand ${step} lines up`}
            title={`Expand ${step} lines up`}
            onClick={() => onExpand(item.gap, "bottom")}
          >
            ↑
          </button>
        )}
        <span>{hiddenLinesLabel(item.hidden)}</span>
      </div>
    );
  }
  return (
    <div className={styles.row} data-new-line={item.row.right?.lineNo}>
      <Side side={item.row.left} kind="del" />
      <Side side={item.row.right} kind="add" />
    </div>
  );
}
