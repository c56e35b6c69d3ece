// The Reviews tab: review health, coverage by area and lens, findings and their triage, runs and reports.
import { useEffect, useMemo, useRef, useState } from "react";
import { useBackendEvent } from "../events/useBackendEvent";
import { useReviewsStore } from "../stores/reviewsStore";
import { Button } from "../ui/Button";
import { Icon } from "../ui/Icon";
import { SegmentedControl } from "../ui/SegmentedControl";
import { useViewShown } from "../ui/viewShown";
import { SetAsideLinesCard } from "../notices/SetAsideLinesCard";
import { CellDrawer } from "./coverage/CellDrawer";
import { CoverageMatrix } from "./coverage/CoverageMatrix";
import { cellKey, healthFigures } from "./coverage/coverageModel";
import { HealthStrip, HealthStripSkeleton } from "./coverage/HealthStrip";
import { ReviewWizardHost } from "./entry/ReviewWizardHost";
import { StartReviewButton } from "./entry/StartReviewButton";
import { CodePeek } from "./findings/CodePeek";
import { FindingsCard } from "./findings/FindingsCard";
import { TriageDialog, type TriageRequest } from "./findings/TriageDialog";
import { InFlightReviewsCard } from "./reports/InFlightReviewsCard";
import { RecentReportsCard } from "./reports/RecentReportsCard";
import { ReportDrawer } from "./reports/ReportDrawer";
import type { Finding, Review, TriageAction } from "../models/reviewModel";
import styles from "./ReviewsView.module.css";

/** How often the view reloads while a run is pending or running. */
export const IN_FLIGHT_RELOAD_MS = 5_000;

type Detail = "coverage" | "findings";
const DETAIL_OPTIONS = [
  { value: "coverage" as const, label: "Coverage" },
  { value: "findings" as const, label: "Findings" },
];

type Drawer = { kind: "cell"; lens: string; area: string } | { kind: "report"; id: string };

/** The element a closed drawer gives the focus back to: its cell button or its report row. */
function drawerOrigin(drawer: Drawer): HTMLElement | null {
  const [attribute, value] =
    drawer.kind === "cell" ? ["data-cell", cellKey(drawer.lens, drawer.area)] : ["data-report", drawer.id];
  // Compared as text, so an area key or run id never has to be written into a selector.
  for (const element of document.querySelectorAll<HTMLElement>(`[${attribute}]`)) {
    if (element.getAttribute(attribute) === value && element.matches("button, [tabindex]")) return element;
  }
  return null;
}

/** How long after a run completed the view still waits for its summariser's report. */
export const SUMMARY_WAIT_MS = 10 * 60_000;

// The summariser starts once a run has completed and stores its report later, with no event to
// say so: the view keeps reloading for a while, or the report drawer would keep the stand-in text.
function awaitsSummary(run: Review, now: number): boolean {
  if (run.status !== "completed" || run.report?.source === "agent") return false;
  const at = Date.parse(run.completedAt ?? "");
  return !Number.isNaN(at) && now - at < SUMMARY_WAIT_MS;
}

function useReviewsRefresh(): void {
  const load = useReviewsStore((s) => s.load);
  // Each reload replaces the runs, so the wait for a summary is measured again at every one.
  const inFlight = useReviewsStore((s) =>
    s.reviews.some((run) => run.status === "pending" || run.status === "running" || awaitsSummary(run, Date.now())),
  );
  // Kept hidden behind another tab, the view reloads only on the curator's events.
  const shown = useViewShown();
  const listening = useBackendEvent<{ status?: unknown } | null>("korvane:curator-status-changed", (payload) => {
    const store = useReviewsStore.getState();
    store.applyCuratorStatus(payload);
    if (payload?.status === "completed" || payload?.status === "failed") void store.load();
  });
  // The first read waits for the curator's events, so a change between the two is never missed.
  useEffect(() => {
    if (listening) void load();
  }, [listening, load]);
  useEffect(() => {
    if (!inFlight || !shown) return;
    // A slow back end gets to finish: a tick while a load runs starts no other.
    const timer = setInterval(() => {
      if (!useReviewsStore.getState().loading) void load();
    }, IN_FLIGHT_RELOAD_MS);
    return () => clearInterval(timer);
  }, [inFlight, shown, load]);
}

function Skeleton() {
  return (
    <div className={styles.skeleton} data-testid="reviews-skeleton" aria-hidden="true">
      <HealthStripSkeleton />
      <div className={styles.skeletonMatrix}>
        {[0, 1, 2, 3, 4].map((row) => (
          <div key={row} className={styles.skeletonRow}>
            {[0, 1, 2, 3].map((cell) => (
              <span key={cell} className={`skeleton-block ${row === 0 ? styles.skeletonHead : styles.skeletonCell}`} />
            ))}
          </div>
        ))}
      </div>
    </div>
  );
}

export function ReviewsView() {
  useReviewsRefresh();
  const taxonomy = useReviewsStore((s) => s.taxonomy);
  const coverageCells = useReviewsStore((s) => s.coverageCells);
  const reviews = useReviewsStore((s) => s.reviews);
  const findings = useReviewsStore((s) => s.findings);
  const loading = useReviewsStore((s) => s.loading);
  const loadedOnce = useReviewsStore((s) => s.loadedOnce);
  const error = useReviewsStore((s) => s.error);
  const curatorStatus = useReviewsStore((s) => s.curatorStatus);
  const setAsideLines = useReviewsStore((s) => s.setAsideLines);
  const load = useReviewsStore((s) => s.load);

  const [detail, setDetail] = useState<Detail>("coverage");
  const [drawer, setDrawer] = useState<Drawer | null>(null);
  const [triage, setTriage] = useState<TriageRequest | null>(null);
  const [peek, setPeek] = useState<Finding | null>(null);
  const closedDrawer = useRef<Drawer | null>(null);

  const figures = useMemo(
    () => (taxonomy ? healthFigures(taxonomy, coverageCells, findings, reviews) : null),
    [taxonomy, coverageCells, findings, reviews],
  );

  const closeDrawer = () => {
    closedDrawer.current = drawer;
    setDrawer(null);
  };
  useEffect(() => {
    if (drawer !== null || closedDrawer.current === null) return;
    drawerOrigin(closedDrawer.current)?.focus();
    closedDrawer.current = null;
  }, [drawer]);

  const selectCell = (lens: string, area: string) => {
    if (drawer?.kind === "cell" && drawer.lens === lens && drawer.area === area) closeDrawer();
    else setDrawer({ kind: "cell", lens, area });
  };
  const onViewCode = (finding: Finding) => setPeek(finding);
  const onTriage = (finding: Finding, action: TriageAction) => setTriage({ finding, action });

  const cellArea =
    drawer?.kind === "cell"
      ? taxonomy?.areas.find((area) => area.key === drawer.area && area.status === "active")
      : undefined;
  const detailControl = (
    <SegmentedControl options={DETAIL_OPTIONS} value={detail} onChange={setDetail} label="Reviews detail" />
  );

  let card = null;
  if (detail === "coverage" && taxonomy)
    card = (
      <CoverageMatrix
        taxonomy={taxonomy}
        coverageCells={coverageCells}
        findings={findings}
        reviews={reviews}
        curatorStatus={curatorStatus}
        selectedCell={drawer?.kind === "cell" ? cellKey(drawer.lens, drawer.area) : null}
        onSelectCell={selectCell}
        head={detailControl}
      />
    );
  else if (detail === "findings")
    card = <FindingsCard findings={findings} onViewCode={onViewCode} onTriage={onTriage} head={detailControl} />;

  return (
    <div className={styles.view} data-testid="reviews-view">
      <header className={styles.header}>
        <div className={styles.heading}>
          <h1 className={styles.title}>Reviews</h1>
          <p className={styles.subtitle}>
            Where your codebase stands right now — open risk by lens and area, and where coverage has gaps.
          </p>
        </div>
        <div className={styles.headerActions}>
          <StartReviewButton />
          <Button
            variant="ghost"
            size="sm"
            aria-label="Refresh reviews"
            title="Refresh"
            disabled={loading}
            onClick={() => void load()}
          >
            <Icon name="refresh" size="sm" color="inherit" />
          </Button>
        </div>
      </header>
      <div className={styles.body}>
        {error ? (
          <div className={styles.errorBand} role="alert">
            <Icon name="warning" size="sm" color="error" />
            <span className={styles.errorText}>{error}</span>
            <Button variant="secondary" size="sm" disabled={loading} onClick={() => void load()}>
              Retry
            </Button>
          </div>
        ) : null}
        {setAsideLines.length > 0 ? <SetAsideLinesCard lines={setAsideLines} subject="the review records" /> : null}
        {!taxonomy && (loading || !loadedOnce) ? (
          <Skeleton />
        ) : (
          <>
            {figures ? <HealthStrip figures={figures} /> : null}
            {card}
          </>
        )}
        <div className={styles.runs} data-testid="reviews-runs">
          <InFlightReviewsCard />
          <RecentReportsCard
            openReportId={drawer?.kind === "report" ? drawer.id : null}
            onOpenReport={(id) => setDrawer({ kind: "report", id })}
          />
        </div>
      </div>
      {drawer?.kind === "cell" && taxonomy && cellArea ? (
        <CellDrawer
          key={cellKey(drawer.lens, drawer.area)}
          taxonomy={taxonomy}
          area={cellArea}
          lens={drawer.lens}
          findings={findings}
          reviews={reviews}
          onClose={closeDrawer}
          onViewCode={onViewCode}
          onTriage={onTriage}
        />
      ) : null}
      {drawer?.kind === "report" ? (
        <ReportDrawer
          key={drawer.id}
          reviewId={drawer.id}
          onClose={closeDrawer}
          onViewCode={onViewCode}
          onTriage={onTriage}
        />
      ) : null}
      {/* Closes only the request it was given: a late answer never closes a later dialog. */}
      <TriageDialog
        request={triage}
        onClose={(closed) => setTriage((current) => (current === closed ? null : current))}
      />
      <CodePeek
        finding={peek}
        review={peek ? (reviews.find((run) => run.id === peek.reviewId) ?? null) : null}
        onClose={() => setPeek(null)}
      />
      <ReviewWizardHost />
    </div>
  );
}
