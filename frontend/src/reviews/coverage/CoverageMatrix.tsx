// The coverage matrix: one row per active review area, one column per lens, each cell showing
// the open findings it holds, or that it is clear, never reviewed or not applicable.
import type { CSSProperties, ReactNode } from "react";
import { Icon, type IconName } from "../../ui/Icon";
import { ToneDot } from "../findings/findingBits";
import { lensIcon, lensLabel, severityLabel, severityTone, type Area, type CoverageCell, type Finding, type Review, type Taxonomy } from "../../models/reviewModel";
import { activeAreas, cellKey, cellReview, cellState, findingsOfCell, freshness, reviewDepth, rowRollup, type CellState, type Freshness } from "./coverageModel";
import styles from "./CoverageMatrix.module.css";

/** At most this many severity dots stand under a cell's count. */
const MAX_DOTS = 6;

export interface CoverageMatrixProps {
  taxonomy: Taxonomy;
  coverageCells: readonly CoverageCell[];
  findings: readonly Finding[];
  reviews: readonly Review[];
  curatorStatus: string | null;
  /** The "<lens>::<area key>" of the chosen cell. */
  selectedCell: string | null;
  onSelectCell: (lens: string, areaKey: string) => void;
  /** Stands in the card's head in place of its title. */
  head?: ReactNode;
  now?: number;
}

const plural = (count: number, one: string, many: string) => `${count} ${count === 1 ? one : many}`;

interface EmptyState {
  testId: string;
  icon: IconName;
  title: string;
  hint: string;
  curating: boolean;
}

function emptyState(curatorStatus: string | null): EmptyState {
  if (curatorStatus === "running")
    return {
      testId: "matrix-curating",
      icon: "scan",
      title: "Mapping the codebase",
      hint: "The curator is working out which parts of this codebase are worth reviewing. Each area drops in as a row as soon as the map lands.",
      curating: true,
    };
  if (curatorStatus === "failed")
    return {
      testId: "matrix-curator-failed",
      icon: "warning",
      title: "The review map could not be built",
      hint: "The last mapping run did not finish. korvane retries the next time this project opens.",
      curating: false,
    };
  return {
    testId: "matrix-empty",
    icon: "layers",
    title: "The review map has not been built yet",
    hint: "The review lenses are ready and waiting. Once the curator maps the parts of this codebase worth reviewing, each area drops in as a row and every cell starts tracking open findings and freshness.",
    curating: false,
  };
}

/** The cell's accessible name after "<area>, <Lens>". */
function cellDescription(state: CellState, age: Freshness | null): string {
  const reviewed = age && age.days !== null ? `, reviewed ${age.label} ago` : "";
  switch (state.kind) {
    case "severity":
      // Stale as the cell's ring shows it, with or without a readable review time.
      return `: ${plural(state.open, "open finding", "open findings")}, worst severity ${severityLabel(state.worst)}${reviewed}${age?.stale ? " (stale)" : ""}`;
    case "clear":
      return `: clear, no open findings${reviewed}`;
    case "never-covered":
      return ": never reviewed";
    case "not-applicable":
      return ": not applicable";
  }
}

interface CellProps {
  lens: string;
  area: Area;
  props: CoverageMatrixProps;
}

function MatrixCell({ lens, area, props }: CellProps) {
  const key = cellKey(lens, area.key);
  const own = findingsOfCell(props.findings, lens, area);
  const review = cellReview(lens, area, props.coverageCells, own, props.reviews);
  const state = cellState(lens, area, own, review.reviewed);
  const age = review.reviewed ? freshness(review.at, props.now) : null;
  const name = `${area.name}, ${lensLabel(lens)}${cellDescription(state, age)}`;

  if (state.kind === "not-applicable")
    return (
      <div role="cell" className={styles.cell} data-cell-state={state.kind} data-cell={key} aria-label={name}>
        <span className={styles.na} aria-hidden="true">
          n/a
        </span>
      </div>
    );

  let body: ReactNode;
  if (state.kind === "severity") {
    const open = own.filter((finding) => finding.status === "open");
    const depth = reviewDepth(props.reviews, lens, area.key);
    body = (
      <>
        <span className={styles.cellTop}>
          <span className={styles.count}>{state.open}</span>
          <span className={styles.severityLabel}>{severityLabel(state.worst)}</span>
          {age ? (
            <span className={styles.age} data-stale={age.stale ? "true" : undefined}>
              {age.label}
            </span>
          ) : null}
        </span>
        <span className={styles.dots}>
          {open.slice(0, MAX_DOTS).map((finding) => (
            <ToneDot key={finding.id} severity={finding.severity} />
          ))}
        </span>
        {depth > 0 ? <span className={styles.depth}>{plural(depth, "review", "reviews")}</span> : null}
      </>
    );
  } else if (state.kind === "clear") {
    body = (
      <span className={styles.cellTop}>
        <Icon name="check" size="sm" color="active" />
        <span className={styles.clear}>Clear</span>
        {age ? <span className={styles.age}>{age.label}</span> : null}
      </span>
    );
  } else {
    body = (
      <>
        <span className={styles.never}>Never reviewed</span>
        <span className={styles.mutedLine}>No findings data yet</span>
      </>
    );
  }
  const selected = props.selectedCell === key;
  const tone = state.kind === "severity" ? severityTone(state.worst) : undefined;
  const stale = state.kind === "severity" && age?.stale ? "true" : undefined;
  // The button carries the cell's whole name; what the cell shows lies over it, hidden from
  // assistive technology, so the short visible words never stand in for the name.
  return (
    <div role="cell" className={styles.cellSlot}>
      <button
        type="button"
        className={styles.cell}
        data-cell-state={state.kind}
        data-cell={key}
        data-tone={tone}
        data-stale={stale}
        aria-pressed={selected}
        aria-label={name}
        onClick={() => props.onSelectCell(lens, area.key)}
      />
      <span className={styles.face} data-cell-state={state.kind} data-tone={tone} aria-hidden="true">
        {body}
      </span>
    </div>
  );
}

function RowHead({ area, props }: { area: Area; props: CoverageMatrixProps }) {
  const rollup = rowRollup(props.taxonomy, area, props.coverageCells, props.findings, props.reviews);
  const [first, ...more] = area.paths;
  return (
    <div role="rowheader" className={styles.rowHead}>
      <span className={styles.areaName}>{area.name}</span>
      {first !== undefined ? (
        <span className={styles.areaPath}>
          {first}
          {more.length > 0 ? ` +${more.length}` : ""}
        </span>
      ) : null}
      <span className={styles.rollup}>
        <ToneDot severity={rollup.worst} />
        <span>{rollup.open} open</span>
        <span>
          · {rollup.covered}/{rollup.applicable} covered
        </span>
      </span>
    </div>
  );
}

/** The row of lens heads; outside the table (over the empty state) it is a plain row. */
function LensHeads({ lenses, columns, inTable }: { lenses: readonly string[]; columns: CSSProperties; inTable: boolean }) {
  const headRole = inTable ? "columnheader" : undefined;
  return (
    <div role={inTable ? "row" : undefined} className={styles.headRow} style={columns}>
      <div role={headRole} className={styles.corner}>
        Area / Lens
      </div>
      {lenses.map((lens) => (
        <div role={headRole} key={lens} className={styles.lensHead}>
          <Icon name={lensIcon(lens)} size="sm" />
          {lensLabel(lens)}
        </div>
      ))}
    </div>
  );
}

const LEGEND: { label: string; swatch: string }[] = [
  { label: "Open finding", swatch: "severity" },
  { label: "Clear", swatch: "clear" },
  { label: "Never reviewed", swatch: "never-covered" },
  { label: "n/a", swatch: "not-applicable" },
];

export function CoverageMatrix(props: CoverageMatrixProps) {
  const { taxonomy, curatorStatus, head } = props;
  const areas = activeAreas(taxonomy);
  const lenses = taxonomy.lenses;
  const remapping = curatorStatus === "running" && areas.length > 0 ? " · re-mapping" : "";
  // Each row is a grid of its own on the same columns, wide enough to scroll sideways.
  const columns: CSSProperties = { gridTemplateColumns: `minmax(200px, 250px) repeat(${lenses.length}, minmax(150px, 1fr))`, minWidth: `${200 + 150 * lenses.length}px` };

  let content: ReactNode;
  if (areas.length === 0) {
    const empty = emptyState(curatorStatus);
    content = (
      <>
        <div className={styles.table}>
          <LensHeads lenses={lenses} columns={columns} inTable={false} />
        </div>
        <div className={styles.empty} data-testid={empty.testId}>
          <span className={styles.emptyGlyph} data-curating={empty.curating ? "true" : undefined}>
            <Icon name={empty.icon} size="lg" color={empty.curating ? "active" : "default"} />
          </span>
          <p className={styles.emptyTitle}>{empty.title}</p>
          <p className={styles.emptyHint}>{empty.hint}</p>
          <div className={styles.lensChips}>
            {lenses.map((lens) => (
              <span key={lens} className={styles.lensChip}>
                <Icon name={lensIcon(lens)} size="sm" />
                {lensLabel(lens)}
              </span>
            ))}
          </div>
        </div>
      </>
    );
  } else {
    content = (
      <>
        {/* Focusable, so the keyboard can scroll it. */}
        <div className={styles.table} role="table" tabIndex={0} aria-label="Open review findings by area and lens">
          <LensHeads lenses={lenses} columns={columns} inTable />
          {areas.map((area) => (
            <div role="row" key={area.key} className={styles.row} style={columns}>
              <RowHead area={area} props={props} />
              {lenses.map((lens) => (
                <MatrixCell key={lens} lens={lens} area={area} props={props} />
              ))}
            </div>
          ))}
        </div>
        <p className={styles.note}>Tone shows the worst open finding, the number how many are open. A ring marks cells past the freshness mark — scroll for more areas.</p>
      </>
    );
  }

  return (
    <section className={styles.card} aria-label="Coverage matrix" data-testid="coverage-matrix">
      <div className={styles.head}>
        {head ?? <h2 className={styles.title}>Coverage matrix</h2>}
        <span className={styles.headLine}>
          {plural(lenses.length, "lens", "lenses")} · {plural(areas.length, "area", "areas")} mapped{remapping}
        </span>
        <ul className={styles.legend} aria-label="Legend">
          {LEGEND.map((item) => (
            <li key={item.label} className={styles.legendItem}>
              <span className={styles.swatch} data-swatch={item.swatch} aria-hidden="true" />
              {item.label}
            </li>
          ))}
        </ul>
      </div>
      {content}
    </section>
  );
}
