// The detail of one matrix cell: its findings grouped as open, in progress and closed, with their
// triage actions, and the runs that reviewed it.
import { useEffect, useId, useRef, type ReactNode } from "react";
import { Button } from "../../ui/Button";
import { CollapsibleRegion, DisclosureArrow, useDisclosure } from "../../ui/disclosure";
import { Icon } from "../../ui/Icon";
import { Chip, LocatorButton, SeverityBadge } from "../findings/findingBits";
import { closedStatusLabel, drawerGroups, isSettled, linkText } from "../findings/findingsModel";
import { confidenceLabel, lensLabel, scopeDisplay, severityLabel, worstSeverity, type Area, type Finding, type Review, type Taxonomy, type TriageAction } from "../../models/reviewModel";
import { findingsOfCell, freshness, newestRunsFirst, runCoversCell, runTime } from "./coverageModel";
import { useDrawerEscape } from "./useDrawerEscape";
import styles from "./CellDrawer.module.css";

export interface CellDrawerProps {
  taxonomy: Taxonomy;
  area: Area;
  lens: string;
  findings: readonly Finding[];
  reviews: readonly Review[];
  onClose: () => void;
  onViewCode: (finding: Finding) => void;
  onTriage: (finding: Finding, action: TriageAction) => void;
  now?: number;
}

const ago = (iso: string | null | undefined, now?: number): string | null => {
  const age = freshness(iso, now);
  return age.days === null ? null : `${age.label} ago`;
};

function Group({ title, count, emptyText, children }: { title: string; count: number; emptyText: string; children: ReactNode }) {
  const headingId = useId();
  return (
    <section className={styles.group} aria-labelledby={headingId}>
      <h3 id={headingId} className={styles.groupTitle}>
        {title} <span className={styles.count}>{count}</span>
      </h3>
      {count === 0 ? <p className={styles.empty}>{emptyText}</p> : children}
    </section>
  );
}

function FoldedGroup({ title, count, preview, children }: { title: string; count: number; preview?: string | null; children: ReactNode }) {
  const { open, toggle } = useDisclosure();
  const regionId = useId();
  return (
    <section className={styles.group} aria-label={title}>
      <button type="button" className={styles.fold} aria-expanded={open} aria-controls={regionId} data-disclosure-trigger="" onClick={toggle}>
        <DisclosureArrow open={open} />
        <span className={styles.groupTitle}>
          {title} <span className={styles.count}>{count}</span>
        </span>
        {!open && preview ? <span className={styles.preview}>{preview}</span> : null}
      </button>
      <CollapsibleRegion open={open} id={regionId}>
        {children}
      </CollapsibleRegion>
    </section>
  );
}

function Item({ finding, onViewCode, children }: { finding: Finding; onViewCode: (finding: Finding) => void; children?: ReactNode }) {
  return (
    <li className={styles.item} data-finding={finding.id}>
      <div className={styles.itemHead}>
        <SeverityBadge severity={finding.severity} muted={isSettled(finding)} />
        <LocatorButton finding={finding} onViewCode={onViewCode} />
      </div>
      <p className={styles.assertion}>{finding.assertion}</p>
      {children}
    </li>
  );
}

export function CellDrawer({ taxonomy, area, lens, findings, reviews, onClose, onViewCode, onTriage, now }: CellDrawerProps) {
  const ref = useRef<HTMLElement>(null);
  useEffect(() => ref.current?.focus(), []);
  useDrawerEscape(ref, onClose);

  const own = findingsOfCell(findings, lens, area);
  const groups = drawerGroups(own);
  const worst = worstSeverity(groups.open);
  const findingRuns = new Set(own.map((finding) => finding.reviewId));
  // A completed run that filed a finding here reviewed the cell as the matrix counts it, whatever its scope.
  const covering = newestRunsFirst(reviews.filter((run) => runCoversCell(run, lens, area) || (run.status === "completed" && findingRuns.has(run.id))));
  const newestCovering = covering[0] ? ago(runTime(covering[0]), now) : null;
  const history = newestRunsFirst(reviews.filter((run) => runCoversCell(run, lens, area) || findingRuns.has(run.id)));
  const newestHistory = history[0];
  const historyAge = newestHistory ? ago(runTime(newestHistory), now) : null;
  const historyPreview = newestHistory ? `newest: ${newestHistory.trigger}${historyAge ? ` · ${historyAge}` : ""}` : null;

  return (
    <aside ref={ref} className={styles.drawer} role="dialog" aria-label={`${area.name} by ${lensLabel(lens)} detail`} tabIndex={-1} data-testid="cell-drawer">
      <header className={styles.head}>
        <h2 className={styles.title}>
          {area.name} · {lensLabel(lens)}
        </h2>
        <button type="button" className={styles.close} aria-label="Close detail" title="Close (Esc)" onClick={onClose}>
          <Icon name="close" size="sm" color="inherit" />
        </button>
      </header>
      <div className={styles.chips}>
        <Chip tone={groups.open.length > 0 ? "error" : undefined}>{groups.open.length} open</Chip>
        {worst ? <Chip>worst {severityLabel(worst)}</Chip> : null}
        {groups.inProgress.length > 0 ? <Chip tone="accent">{groups.inProgress.length} in progress</Chip> : null}
        {covering.length > 0 ? <Chip>reviewed {covering.length}×</Chip> : null}
        {newestCovering ? <Chip>{newestCovering}</Chip> : null}
      </div>
      <div className={styles.body}>
        <Group title="Open" count={groups.open.length} emptyText="No open findings in this cell.">
          <ul className={styles.list}>
            {groups.open.map((finding) => (
              <Item key={finding.id} finding={finding} onViewCode={onViewCode}>
                <div className={styles.itemFoot}>
                  <span className={styles.muted}>{confidenceLabel(finding.confidence)}</span>
                  <span className={styles.actions}>
                    <Button variant="ghost" size="sm" disabled title="Available in a later update">
                      Create task
                    </Button>
                    <Button variant="ghost" size="sm" onClick={() => onTriage(finding, "dismiss")}>
                      Dismiss
                    </Button>
                    <Button variant="ghost" size="sm" onClick={() => onTriage(finding, "wont-fix")}>
                      Won't fix
                    </Button>
                  </span>
                </div>
              </Item>
            ))}
          </ul>
          <p className={styles.hint}>Create task arrives in a later update</p>
        </Group>
        <Group title="In progress" count={groups.inProgress.length} emptyText="Nothing linked to a task yet.">
          <ul className={styles.list}>
            {groups.inProgress.map((finding) => (
              <Item key={finding.id} finding={finding} onViewCode={onViewCode}>
                <div className={styles.itemFoot}>
                  <span className={styles.muted}>{confidenceLabel(finding.confidence)}</span>
                  <span className={styles.link}>{linkText(finding)}</span>
                </div>
              </Item>
            ))}
          </ul>
        </Group>
        <FoldedGroup title="Closed" count={groups.closed.length}>
          {groups.closed.length === 0 ? (
            <p className={styles.empty}>No closed findings.</p>
          ) : (
            <ul className={styles.list}>
              {groups.closed.map((finding) => (
                <Item key={finding.id} finding={finding} onViewCode={onViewCode}>
                  <div className={styles.itemFoot}>
                    <span className={styles.muted}>{closedStatusLabel(finding.status)}</span>
                    {isSettled(finding) ? (
                      <span className={styles.actions}>
                        <Button variant="ghost" size="sm" onClick={() => onTriage(finding, "reopen")}>
                          Reopen
                        </Button>
                      </span>
                    ) : null}
                  </div>
                </Item>
              ))}
            </ul>
          )}
        </FoldedGroup>
        <FoldedGroup title="Review history" count={history.length} preview={historyPreview}>
          {history.length === 0 ? (
            <p className={styles.empty}>No reviews have covered this cell yet.</p>
          ) : (
            <ul className={styles.history}>
              {history.map((run) => (
                <li key={run.id} className={styles.historyEntry}>
                  <span className={styles.muted}>{run.trigger}</span>
                  <span className={styles.historyScope}>{scopeDisplay(run.scope, taxonomy).name}</span>
                  <span className={styles.muted}>{run.status}</span>
                  <span className={styles.date}>{(runTime(run) ?? "").slice(0, 10)}</span>
                </li>
              ))}
            </ul>
          )}
        </FoldedGroup>
      </div>
    </aside>
  );
}
