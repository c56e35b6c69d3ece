// The scope document beside the agent's terminal: the initial scope with its questions and
// movable outcomes, or the full scope with its digest, counts, phases and requirements.
import { useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { parseSections } from "../../documents/sections";
import { MarkdownContent } from "../../markdown/MarkdownContent";
import { usePaneValue } from "../../stores/taskViewStore";
import { DisclosureArrow } from "../../ui/disclosure";
import { StaleBadge } from "../../taskPage/StaleBadge";
import type { LiveStageContent } from "../../tasks/useLiveStageContent";
import { isAnswered } from "./questions";
import { OpenQuestionsCard } from "./OpenQuestionsCard";
import { OutcomeSection, ReclassificationBar } from "./OutcomeSections";
import { PhaseOutcomeCards } from "./PhaseOutcomeCards";
import {
  acceptanceCriteria,
  hasTechnicalDetail,
  outcomeItems,
  phaseCards,
  requirements,
  riskFlags,
  sectionContent,
  verificationChecks,
} from "./scopeDocument";
import { isFullScope, type WorkflowClassification } from "./scopeRules";
import { SummaryChips } from "./SummaryChips";
import { useReclassification } from "./useReclassification";
import type { ScopeQuestions } from "./useScopeQuestions";
import { WorkflowCard } from "./WorkflowCard";
import cards from "./scopeCards.module.css";
import styles from "./ScopeDocument.module.css";

export interface ScopeDocumentProps {
  taskId: string;
  live: Pick<LiveStageContent, "content" | "revision" | "changeSummary">;
  stale: boolean;
  brief: string | null;
  questions: ScopeQuestions;
  /** The initial scope was approved: questions and outcome moves are locked. */
  submitted: boolean;
  workflow: WorkflowClassification | null;
  hasLiveAgent: () => Promise<boolean>;
  /** Read-only: another stage is current, so nothing in the document acts. */
  readOnly?: boolean;
}

export function ScopeDocument(props: ScopeDocumentProps) {
  const { taskId, stale } = props;
  const { content, revision } = props.live;
  const sections = useMemo(() => parseSections(content), [content]);
  const full = useMemo(() => isFullScope(content), [content]);
  const phases = useMemo(() => phaseCards(sections), [sections]);
  const [technicalDetail, setTechnicalDetail] = usePaneValue("technicalDetailExpanded", taskId, false);
  const panel = useRef<HTMLDivElement>(null);
  const wasFull = useRef(full);
  useEffect(() => {
    if (full && !wasFull.current) panel.current?.scrollTo?.({ top: 0 });
    wasFull.current = full;
  }, [full]);

  const empty = content.trim() === "" && revision === 0;
  return (
    <div ref={panel} className={styles.panel} data-testid="scope-document" data-shape={full ? "full" : "initial"}>
      <header className={styles.header}>
        <h2 className={styles.title}>Scope Preview</h2>
        {full && !empty ? <span className={styles.fullChip}>Full scope</span> : null}
        <StaleBadge visible={stale} />
        {!empty && hasTechnicalDetail(phases) ? (
          <label className={styles.detailToggle}>
            <input
              type="checkbox"
              checked={technicalDetail}
              onChange={(event) => setTechnicalDetail(event.target.checked)}
            />
            Show technical detail
          </label>
        ) : null}
      </header>
      {empty ? (
        <p className={styles.waiting}>Waiting for first draft...</p>
      ) : full ? (
        <FullScope {...props} sections={sections} phases={phases} technicalDetail={technicalDetail} />
      ) : (
        <InitialScope {...props} sections={sections} phases={phases} technicalDetail={technicalDetail} />
      )}
    </div>
  );
}

type LayoutProps = ScopeDocumentProps & {
  sections: ReturnType<typeof parseSections>;
  phases: ReturnType<typeof phaseCards>;
  technicalDetail: boolean;
};

function Summary({ taskId, sections, phases }: Pick<LayoutProps, "taskId" | "sections" | "phases">) {
  return (
    <SummaryChips
      idPrefix={`scope-${taskId}`}
      criteria={acceptanceCriteria(sections)}
      checks={verificationChecks(phases)}
      risks={riskFlags(sections)}
    />
  );
}

function Prose({ heading, source }: { heading: string; source: string | null }) {
  if (source === null || source.trim() === "") return null;
  return (
    <section className={cards.block} aria-label={heading}>
      <h3 className={cards.heading}>{heading}</h3>
      <MarkdownContent source={source} compact />
    </section>
  );
}

function InitialScope(props: LayoutProps) {
  const { taskId, sections, brief, questions, submitted, workflow, phases, technicalDetail, readOnly = false } = props;
  const { revision } = props.live;
  const expectedContent = sectionContent(sections, "Expected Outcome");
  const outContent = sectionContent(sections, "Out of Scope");
  const expected = useMemo(() => outcomeItems(expectedContent), [expectedContent]);
  const outOfScope = useMemo(() => outcomeItems(outContent), [outContent]);
  const moves = useReclassification(taskId, revision, expected, outOfScope, props.hasLiveAgent);
  const movable = !submitted && !readOnly ? moves : null;
  return (
    <>
      {brief ? <FoldedBrief brief={brief} /> : null}
      <OpenQuestionsCard questions={questions.questions} locked={submitted || readOnly} actions={questions} />
      <Prose heading="What We're Building" source={sectionContent(sections, "What We're Building")} />
      <OutcomeSection list="out" content={expectedContent} items={expected} moves={movable} />
      <OutcomeSection list="in" content={outContent} items={outOfScope} moves={movable} />
      {movable ? <ReclassificationBar moves={movable} /> : null}
      <WorkflowCard workflow={workflow} />
      <PhaseOutcomeCards phases={phases} technicalDetail={technicalDetail} />
      <Summary taskId={taskId} sections={sections} phases={phases} />
    </>
  );
}

function FullScope(props: LayoutProps) {
  const { taskId, sections, questions, workflow, phases, technicalDetail } = props;
  const { revision, changeSummary } = props.live;
  const answered = questions.questions.filter(isAnswered).length;
  const total = questions.questions.length;
  const required = requirements(sections);
  return (
    <>
      <section className={styles.digest} aria-label="Full scope ready">
        <div className={styles.digestTitle}>
          <strong>Full scope ready</strong>
          {revision > 0 ? <span className={styles.rev}>Rev {revision}</span> : null}
        </div>
        {changeSummary ? <p className={styles.digestText}>{changeSummary}</p> : null}
        {answered > 0 ? (
          <p className={styles.digestText}>
            {answered} of {total} {answered === 1 ? "answer" : "answers"} folded into this revision
          </p>
        ) : null}
      </section>
      <Summary taskId={taskId} sections={sections} phases={phases} />
      <WorkflowCard workflow={workflow} />
      <PhaseOutcomeCards phases={phases} technicalDetail={technicalDetail} />
      {required ? (
        <Folded label="Requirements" count={required.count} openLabel="Hide" closedLabel="Show">
          <MarkdownContent source={required.markdown} compact />
        </Folded>
      ) : null}
      <div className={styles.separator} role="separator" aria-label="Reviewed at intent check">
        <span>Reviewed at intent check</span>
      </div>
      {total > 0 ? (
        <Folded label={`Open questions — ${answered} answered`}>
          <OpenQuestionsCard questions={questions.questions} locked actions={questions} />
        </Folded>
      ) : null}
      <Prose heading="What We're Building" source={sectionContent(sections, "What We're Building")} />
      <Prose heading="Expected Outcome" source={sectionContent(sections, "Expected Outcome")} />
      <Prose heading="Out of Scope" source={sectionContent(sections, "Out of Scope")} />
    </>
  );
}

function Folded({
  label,
  count,
  openLabel,
  closedLabel,
  children,
}: {
  label: string;
  count?: number;
  openLabel?: string;
  closedLabel?: string;
  children: ReactNode;
}) {
  const [open, setOpen] = useState(false);
  return (
    <section className={cards.block} aria-label={label}>
      <button type="button" className={styles.foldButton} aria-expanded={open} onClick={() => setOpen(!open)}>
        <DisclosureArrow open={open} />
        <span className={cards.heading}>{label}</span>
        {count !== undefined ? <span className={styles.count}>{count}</span> : null}
        {openLabel && closedLabel ? <span className={styles.foldWord}>{open ? openLabel : closedLabel}</span> : null}
      </button>
      {open ? children : null}
    </section>
  );
}

const BRIEF_FOLD_CHARS = 400;

function FoldedBrief({ brief }: { brief: string }) {
  const [open, setOpen] = useState(false);
  const long = brief.length > BRIEF_FOLD_CHARS;
  return (
    <section className={`${cards.block} ${styles.brief}`} aria-label="Your Brief">
      <h3 className={cards.heading}>Your Brief</h3>
      <div className={long && !open ? styles.briefFolded : undefined}>
        <MarkdownContent source={brief} compact />
      </div>
      {long ? (
        <button type="button" className={styles.more} aria-expanded={open} onClick={() => setOpen(!open)}>
          {open ? "Show less" : "Show more"}
        </button>
      ) : null}
    </section>
  );
}
