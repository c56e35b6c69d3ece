// What a task changed, as a list of files riskiest first; a file opens in the side-by-side viewer.
import { useEffect, useMemo, useRef, useState } from "react";
import { Badge } from "../ui/Badge";
import { Button } from "../ui/Button";
import { Spinner } from "../ui/Spinner";
import { WindowedRows } from "../ui/WindowedRows";
import { assessDiff, type AssessedFile, type DiffSubmission } from "./assessDiff";
import { changeLabel, fileDetail, MINUS, riskBadge, riskLabel, shownPath } from "./diffLabels";
import { DiffViewer } from "./DiffViewer";
import { findRequestedFile, type DiffFocusRequest } from "./focusRequest";
import { useTaskDiff } from "./useTaskDiff";
import styles from "./DiffList.module.css";

export interface DiffListProps {
  taskId: string;
  /** The review's submission: its findings raise risk, its annotations explain files. */
  submission?: DiffSubmission | null;
  focusRequest?: DiffFocusRequest | null;
  onFilesLoaded?: (files: AssessedFile[]) => void;
  headerNote?: string;
  currentLabel?: string;
  revisionKey?: string;
  includeWorkingTree?: boolean;
  refreshSignal?: number;
}

export const TRUNCATED_NOTICE = "Diff truncated at 8 MB — open the worktree for the full change.";

export function DiffList({
  taskId,
  submission = null,
  focusRequest = null,
  onFilesLoaded,
  headerNote,
  currentLabel = "current",
  revisionKey,
  includeWorkingTree = false,
  refreshSignal = 0,
}: DiffListProps) {
  const [viewer, setViewer] = useState<{ index: number; focus: { index: number; line: number | null } | null } | null>(
    null,
  );
  const key = revisionKey ?? (submission?.revision != null ? String(submission.revision) : "0");
  const diff = useTaskDiff({
    taskId,
    revisionKey: key,
    includeWorkingTree,
    refreshSignal,
    holdRefresh: viewer !== null,
  });
  const loaded = diff.status === "ready" ? diff.diff : null;
  const files = useMemo(() => (loaded ? assessDiff(loaded.files, submission) : null), [loaded, submission]);

  const latestCallback = useRef(onFilesLoaded);
  latestCallback.current = onFilesLoaded;
  useEffect(() => {
    if (files) latestCallback.current?.(files);
  }, [files]);

  const seenCounter = useRef<number | null>(null);
  useEffect(() => {
    if (!files || !focusRequest || focusRequest.counter === seenCounter.current) return;
    seenCounter.current = focusRequest.counter;
    const index = findRequestedFile(
      files.map((file) => file.path),
      focusRequest.file,
    );
    if (index >= 0) setViewer({ index, focus: { index, line: focusRequest.line } });
  }, [files, focusRequest]);

  if (diff.status === "loading") {
    return (
      <div className={styles.state} role="status">
        <Spinner size="sm" /> Loading changes...
      </div>
    );
  }
  if (diff.status === "error") {
    return (
      <div className={styles.error} role="alert">
        <strong>Could not load the diff</strong>
        <span className={styles.errorDetail}>{diff.message}</span>
        <Button variant="secondary" size="sm" onClick={diff.retry}>
          Retry
        </Button>
      </div>
    );
  }
  if (!files || !loaded || files.length === 0) return <p className={styles.state}>No worktree changes to show.</p>;

  const additions = files.reduce((sum, file) => sum + file.additions, 0);
  const deletions = files.reduce((sum, file) => sum + file.deletions, 0);
  return (
    <section className={styles.list} aria-label="Changed files">
      {loaded.truncated && (
        <p className={styles.truncated} role="note">
          {TRUNCATED_NOTICE}
        </p>
      )}
      <p className={styles.summary}>
        {files.length} {files.length === 1 ? "file" : "files"}
        {loaded.baseBranch && ` vs ${loaded.baseBranch}`}
        {headerNote && ` · ${headerNote}`} <span className={styles.additions}>+{additions}</span>{" "}
        <span className={styles.deletions}>{MINUS + deletions}</span>
      </p>
      <WindowedRows
        items={files}
        rowKey={(file) => `${file.oldPath}\u0000${file.path}`}
        className={styles.rows}
        renderRow={(file, index) => <FileRow file={file} onOpen={() => setViewer({ index, focus: null })} />}
      />
      <DiffViewer
        open={viewer !== null}
        files={files}
        index={viewer?.index ?? 0}
        baseBranch={loaded.baseBranch}
        taskId={taskId}
        includeWorkingTree={includeWorkingTree}
        currentLabel={currentLabel}
        focusLine={viewer?.focus && viewer.focus.index === viewer.index ? viewer.focus.line : null}
        onNavigate={(index) => setViewer((open) => (open ? { ...open, index } : open))}
        onClose={() => setViewer(null)}
      />
    </section>
  );
}

function FileRow({ file, onOpen }: { file: AssessedFile; onOpen: () => void }) {
  const path = shownPath(file);
  const change = changeLabel(file.changeKind);
  const detail = fileDetail(file);
  // The name repeats what the row shows, in its order, so that speech and voice control match the sight of it.
  const shown = [path, change, `+${file.additions}`, MINUS + file.deletions, riskLabel(file.risk.level), detail]
    .filter((part) => part)
    .join(", ");
  return (
    <button
      type="button"
      className={styles.row}
      data-risk={file.risk.level}
      aria-label={`${shown} — open diff`}
      onClick={onOpen}
    >
      {/* The spaces keep the parts apart as words in the row's text; the flex layout does not draw them. */}
      <span className={styles.rowTop}>
        <span className={styles.path}>{path}</span> {change && <Badge>{change}</Badge>}{" "}
        <span className={styles.counts}>
          <span className={styles.additions}>+{file.additions}</span>{" "}
          <span className={styles.deletions}>{MINUS + file.deletions}</span>
        </span>{" "}
        <Badge variant={riskBadge(file.risk.level)}>{riskLabel(file.risk.level)}</Badge>
      </span>{" "}
      <span className={styles.detail}>{detail}</span>
    </button>
  );
}
