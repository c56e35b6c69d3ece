// The implementation pane's banners from the event log: a loop-back being fixed, a phase commit
// that failed, and an approval the worktree's drift kept from being recorded.
import { useState } from "react";
import type { DriftNotice, PhaseCommitBlock } from "../../tasks/eventDerivations";
import { Button } from "../../ui/Button";
import { Icon } from "../../ui/Icon";
import type { LoopBackEntry } from "./implementationModel";
import styles from "../../taskPage/banners.module.css";
import local from "./intel.module.css";

const DETAIL_LINES = 2;
const PATHS_SHOWN = 5;

export function LoopBackBanner({ entry }: { entry: LoopBackEntry }) {
  const [open, setOpen] = useState(false);
  const lines = entry.detail?.trim().split(/\r?\n/) ?? [];
  const long = lines.length > DETAIL_LINES;
  return (
    <div className={styles.banner} role="status" aria-live="polite" data-testid="loop-back-banner">
      <Icon name="refresh" size="sm" color="warning" />
      <div className={styles.text}>
        <strong className={styles.title}>{`Looped back from ${entry.fromStage}`}</strong>
        <span>{entry.occurredAt}</span>
        <span>{`\u201c${entry.reason}\u201d \u2014 ${entry.sender}`}</span>
        {lines.length > 0 ? (
          <span className={`${styles.mono} ${local.loopBackDetail}`}>
            {(open || !long ? lines : lines.slice(0, DETAIL_LINES)).join("\n")}
          </span>
        ) : null}
        {long ? (
          <button type="button" className={styles.toggle} onClick={() => setOpen(!open)}>
            {open ? "Show less" : "Show more"}
          </button>
        ) : null}
      </div>
    </div>
  );
}

export function PhaseCommitBlockedBanner({
  block,
  onRetry,
  retrying,
}: {
  block: PhaseCommitBlock;
  onRetry: () => void;
  retrying: boolean;
}) {
  const [all, setAll] = useState(false);
  const number = (block.phase ?? 0) + 1;
  const paths = all ? block.paths : block.paths.slice(0, PATHS_SHOWN);
  const hidden = block.paths.length - PATHS_SHOWN;
  return (
    <div className={styles.banner} role="alert" data-testid="phase-commit-blocked">
      <Icon name="warning" size="sm" color="warning" />
      <div className={styles.text}>
        <strong
          className={styles.title}
        >{`Phase commit blocked \u2014 Phase ${number}${block.phaseTitle ? `: ${block.phaseTitle}` : ""}`}</strong>
        <span>
          korvane could not commit this phase, so the task cannot advance. Fix the cause, then retry the approval.
        </span>
        {block.error ? <span className={styles.mono}>{block.error}</span> : null}
        {paths.length > 0 ? (
          <ul className={styles.list}>
            {paths.map((path) => (
              <li key={path} className={styles.mono}>
                {path}
              </li>
            ))}
          </ul>
        ) : null}
        {hidden > 0 ? (
          <button type="button" className={styles.toggle} onClick={() => setAll(!all)}>
            {all ? "Show less" : `+${hidden} more`}
          </button>
        ) : null}
      </div>
      <Button variant="accent" size="sm" loading={retrying} onClick={onRetry}>
        <Icon name="refresh" size="sm" color="inherit" />
        Retry approval
      </Button>
    </div>
  );
}

export function driftTexts(notice: DriftNotice): { title: string; detail: string } {
  const gate = notice.kind === "phase" ? "approval" : "advance";
  const title =
    notice.kind === "phase"
      ? `You approved phase ${notice.phase}, but the worktree changed`
      : "You clicked Advance, but the worktree changed";
  const what = notice.whatChanged ? `The worktree ${notice.whatChanged} changed` : "The worktree changed";
  return {
    title,
    detail: `${what} between when the ${gate} was armed and when you clicked. The agent is reconciling now and will re-arm the gate shortly.`,
  };
}

export function WorktreeDriftNotice({ notice }: { notice: DriftNotice }) {
  const { title, detail } = driftTexts(notice);
  return (
    <div className={styles.banner} role="status" aria-live="polite" data-testid="worktree-drift-notice">
      <Icon name="refresh" size="sm" />
      <div className={styles.text}>
        <strong className={styles.title}>{title}</strong>
        <span>{detail}</span>
      </div>
    </div>
  );
}
