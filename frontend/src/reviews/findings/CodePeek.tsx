// A finding's lines in their file, at the commit its run read or in the working tree, with the
// flagged range highlighted and the context around it expandable; the recorded excerpt stands in
// when the file cannot be read.
import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { readFileAtCommit, readFileContent } from "../../commands/api/backlog";
import { Button } from "../../ui/Button";
import { Dialog } from "../../ui/Dialog";
import { Icon } from "../../ui/Icon";
import { relativeTime, type Finding, type Review } from "../../models/reviewModel";
import { fileLines, flaggedRange, lineCount, PEEK_CONTEXT, peekWindow, shortCommit } from "./codePeekModel";
import { Chip } from "./findingBits";
import styles from "./CodePeek.module.css";

type Source = { state: "loading" } | { state: "ready"; lines: string[] } | { state: "missing" };

export interface CodePeekProps {
  finding: Finding | null;
  /** The run that recorded the finding, for the commit it read. */
  review: Review | null;
  onClose: () => void;
}

export function CodePeek({ finding, review, onClose }: CodePeekProps) {
  return (
    <Dialog
      open={finding !== null}
      onClose={onClose}
      label={finding ? `Code at ${finding.locator.file}` : ""}
      size="full"
    >
      {finding ? (
        <PeekBody
          key={finding.id}
          finding={finding}
          commit={review?.reviewedCommit || null}
          branch={review?.reviewedBranch || null}
          onClose={onClose}
        />
      ) : null}
    </Dialog>
  );
}

function useFileSource(path: string, commit: string | null): Source {
  const [source, setSource] = useState<Source>({ state: "loading" });
  useEffect(() => {
    let current = true;
    setSource({ state: "loading" });
    const read = commit ? readFileAtCommit(path, commit) : readFileContent(path);
    read.then(
      (text) =>
        current &&
        setSource(typeof text === "string" ? { state: "ready", lines: fileLines(text) } : { state: "missing" }),
      // A file that cannot be read is shown by its recorded excerpt; nothing to report.
      () => current && setSource({ state: "missing" }),
    );
    return () => {
      current = false;
    };
  }, [path, commit]);
  return source;
}

function PeekBody({
  finding,
  commit,
  branch,
  onClose,
}: {
  finding: Finding;
  commit: string | null;
  branch: string | null;
  onClose: () => void;
}) {
  const { file, line, endLine, excerpt } = finding.locator;
  const source = useFileSource(file, commit);
  const short = commit ? shortCommit(commit) : null;
  const seen = relativeTime(finding.lastSeenAt);
  const recordedRange = endLine && endLine > line ? `lines ${line}–${endLine}` : `line ${line}`;

  const head = (chips: ReactNode) => (
    <header className={styles.head}>
      <h2 className={styles.path}>{file}</h2>
      <div className={styles.chips}>{chips}</div>
      <button type="button" className={styles.close} aria-label="Close code peek" title="Close (Esc)" onClick={onClose}>
        <Icon name="close" size="sm" color="inherit" />
      </button>
    </header>
  );
  const claim = (
    <div className={styles.claim}>
      <span className={styles.claimLabel}>Finding</span>
      <p className={styles.assertion}>{finding.assertion}</p>
    </div>
  );
  const foot = (text: string) => (
    <footer className={styles.foot}>
      <p className={styles.footText}>{text}</p>
      <Button variant="secondary" onClick={onClose}>
        Close
      </Button>
    </footer>
  );

  if (source.state === "loading")
    return (
      <div className={styles.peek}>
        {head(null)}
        {claim}
        <p className={styles.status}>
          {short ? `Reading the file at commit ${short}.` : "Reading the file from the working tree."}
        </p>
      </div>
    );

  if (source.state === "missing")
    return (
      <div className={styles.peek}>
        {head(<Chip tone="warning">File not found</Chip>)}
        {claim}
        <div className={styles.missing}>
          <p className={styles.missingTitle}>
            {short ? `This file is not in the reviewed commit ${short}` : "This file is no longer in the working tree"}
          </p>
          <p className={styles.status}>
            {short
              ? "The run recorded this path, but it cannot be read at that commit — check the path in git history if you need the surrounding context. The code recorded at review time is below."
              : "It was removed or renamed since the review ran. The code recorded at review time is below — check the file in git history if you need the surrounding context."}
          </p>
          <p className={styles.recordedLabel}>Recorded at review time · {recordedRange}</p>
          <pre className={styles.excerpt} data-recording-block="">
            {excerpt}
          </pre>
        </div>
        {foot(`Recorded ${seen}.`)}
      </div>
    );

  const sourceText = short ? (branch ? `${branch}@${short}` : short) : "Working tree";
  const footText = short
    ? `Showing the file at ${short}${branch ? ` on ${branch}` : ""}, the commit this review read — the finding was last seen ${seen}.`
    : `Showing the file as it is in the working tree now — the finding was last seen ${seen}.`;
  return (
    <ReadyPeek
      lines={source.lines}
      finding={finding}
      short={short}
      head={head}
      claim={claim}
      foot={foot(footText)}
      sourceChip={<Chip>{`${sourceText} · ${lineCount(source.lines.length)}`}</Chip>}
    />
  );
}

interface ReadyPeekProps {
  lines: string[];
  finding: Finding;
  short: string | null;
  head: (chips: ReactNode) => ReactNode;
  claim: ReactNode;
  foot: ReactNode;
  sourceChip: ReactNode;
}

function ReadyPeek({ lines, finding, short, head, claim, foot, sourceChip }: ReadyPeekProps) {
  const { line, endLine } = finding.locator;
  const range = flaggedRange(line, endLine, lines.length);
  const [above, setAbove] = useState(0);
  const [below, setBelow] = useState(0);
  const shown = peekWindow(range, lines.length, above, below);
  const firstFlagged = useRef<HTMLDivElement>(null);
  const linesBlock = useRef<HTMLDivElement>(null);
  const expandUp = useRef<HTMLButtonElement>(null);
  const expandDown = useRef<HTMLButtonElement>(null);
  // An Expand button that goes once its side is all shown would leave the focus on the page: it
  // moves to the other Expand button, or to the lines when that one is gone too.
  const handOff = useRef(false);
  useEffect(() => {
    if (!handOff.current) return;
    handOff.current = false;
    (expandUp.current ?? expandDown.current ?? linesBlock.current)?.focus();
  }, [above, below]);
  const expand = (side: "above" | "below") => {
    const nextAbove = side === "above" ? above + PEEK_CONTEXT : above;
    const nextBelow = side === "below" ? below + PEEK_CONTEXT : below;
    const next = peekWindow(range, lines.length, nextAbove, nextBelow);
    const focused = side === "above" ? expandUp.current : expandDown.current;
    if (document.activeElement === focused && (side === "above" ? next.hiddenAbove : next.hiddenBelow) === 0)
      handOff.current = true;
    setAbove(nextAbove);
    setBelow(nextBelow);
  };

  // Once, when the file has arrived: the range's first line in the middle of the view.
  useLayoutEffect(() => {
    firstFlagged.current?.scrollIntoView?.({ block: "center" });
  }, []);

  const flaggedChip = range.beyondEnd ? null : (
    <Chip tone="accent">
      {range.end > range.start ? `Flagged lines ${range.start}–${range.end}` : `Flagged line ${range.start}`}
    </Chip>
  );
  const count = lineCount(lines.length);
  const shrinkNote = !range.beyondEnd
    ? null
    : short
      ? `Line ${line} does not exist — the file is only ${count} at ${short}. Showing the end of the file.`
      : `Line ${line} no longer exists — the file has shrunk to ${count} since the review ran. Showing the end of the file.`;

  const rows = [];
  for (let number = shown.first; number <= shown.last; number++) {
    const flagged = !range.beyondEnd && number >= range.start && number <= range.end;
    rows.push(
      <div
        key={number}
        ref={number === range.start ? firstFlagged : undefined}
        className={styles.line}
        data-line={number}
        data-flagged={flagged ? "true" : undefined}
      >
        <span className={styles.number} aria-hidden="true">
          {number}
        </span>
        {/* The highlight is a colour; assistive technology hears which lines it marks. */}
        {flagged ? <span className={styles.flaggedMark}>{`Flagged line ${number}: `}</span> : null}
        <span className={styles.text}>{lines[number - 1]}</span>
      </div>,
    );
  }

  return (
    <div className={styles.peek}>
      {head(
        <>
          {flaggedChip}
          {sourceChip}
        </>,
      )}
      {shrinkNote ? <p className={styles.note}>{shrinkNote}</p> : null}
      {claim}
      <div className={styles.code} data-recording-block="">
        {shown.hiddenAbove > 0 ? (
          <button ref={expandUp} type="button" className={styles.expand} onClick={() => expand("above")}>
            <Icon name="chevron-up" size="sm" color="inherit" />
            Expand up <span className={styles.hidden}>{lineCount(shown.hiddenAbove)} above</span>
          </button>
        ) : null}
        <div ref={linesBlock} className={styles.lines} tabIndex={-1}>
          {rows}
        </div>
        {shown.hiddenBelow > 0 ? (
          <button ref={expandDown} type="button" className={styles.expand} onClick={() => expand("below")}>
            <Icon name="chevron-dn" size="sm" color="inherit" />
            Expand down <span className={styles.hidden}>{lineCount(shown.hiddenBelow)} below</span>
          </button>
        ) : null}
      </div>
      {foot}
    </div>
  );
}
