// The architect's full plan: the key decisions, the diagram, the work involved at a glance
// and, on request, the implementation phases.
import { useId, useState } from "react";
import { ArchitectureDiagram } from "../../diagram/ArchitectureDiagram";
import { MarkdownContent } from "../../markdown/MarkdownContent";
import { usePaneValue } from "../../stores/taskViewStore";
import { CountChip } from "../../taskPage/CountChip";
import type { Intel, Phase, ScorecardTile } from "./architectureIntel";
import { PreviewTitle, WhatWeAreBuilding } from "./PreviewParts";
import styles from "./ArchitecturePreview.module.css";

type FullIntel = Extract<Intel, { pass: "full" }>;

function Scorecard({ tiles }: { tiles: readonly ScorecardTile[] }) {
  const [open, setOpen] = useState<string | null>(null);
  const regionId = useId();
  const shown = tiles.filter((tile) => tile.count > 0);
  if (shown.length === 0) return null;
  const tileKey = (tile: ScorecardTile, index: number) => `${index}:${tile.category}`;
  const openIndex = shown.findIndex((tile, index) => tileKey(tile, index) === open);
  const openTile = openIndex >= 0 ? shown[openIndex] : null;
  return (
    <section className={styles.section} aria-label="Work involved">
      <h3 className={styles.sectionHeading}>Work involved</h3>
      <div role="group" aria-label="Architecture work scorecard" className={styles.chips}>
        {shown.map((tile, index) => {
          const key = tileKey(tile, index);
          return (
            <CountChip
              key={key}
              count={tile.count}
              label={tile.label}
              expanded={open === key}
              controls={regionId}
              onToggle={() => setOpen(open === key ? null : key)}
            />
          );
        })}
      </div>
      {openTile ? (
        <div
          id={regionId}
          role="region"
          aria-label={`${openTile.label} (${openTile.count})`}
          className={styles.scoreItems}
        >
          <ul>
            {openTile.items.map((item, index) => (
              <li key={index}>
                <code>{item.name}</code>
                {item.note ? <span className={styles.note}>{item.note}</span> : null}
              </li>
            ))}
          </ul>
        </div>
      ) : null}
    </section>
  );
}

function PhaseCard({ phase, count }: { phase: Phase; count: number }) {
  return (
    <article className={styles.phase} data-testid="architecture-phase">
      <p className={styles.phaseCounter}>{`PHASE ${phase.number} OF ${count}`}</p>
      <h4 className={styles.phaseTitle}>{phase.title}</h4>
      {phase.outcome ? <MarkdownContent source={phase.outcome} compact /> : null}
      {phase.files.length > 0 ? (
        <>
          <p className={styles.phaseLabel}>Files</p>
          <ul className={styles.phaseList}>
            {phase.files.map((file, index) => (
              <li key={index}>{file}</li>
            ))}
          </ul>
        </>
      ) : null}
      {phase.verification.length > 0 ? (
        <>
          <p className={styles.phaseLabel}>Verification</p>
          <ul className={styles.phaseList}>
            {phase.verification.map((check, index) => (
              <li key={index}>{check}</li>
            ))}
          </ul>
        </>
      ) : null}
      <p className={styles.phaseLabel}>Estimated effort</p>
      <p className={styles.effort}>{phase.effort}</p>
    </article>
  );
}

export interface FullArchitectureViewProps {
  taskId: string;
  intel: FullIntel;
  taskBody: string;
  whatWeAreBuilding?: string;
  stale: boolean;
}

export function FullArchitectureView({ taskId, intel, taskBody, whatWeAreBuilding, stale }: FullArchitectureViewProps) {
  const [detail, setDetail] = usePaneValue("technicalDetailExpanded", taskId, false);
  const hasPhases = intel.phases.length > 0;
  return (
    <div className={styles.preview} data-testid="architecture-preview" data-pass="full">
      <header className={styles.header}>
        <PreviewTitle stale={stale} />
        {hasPhases ? (
          <label className={styles.detailToggle}>
            <input type="checkbox" checked={detail} onChange={(event) => setDetail(event.target.checked)} />
            Show technical detail
          </label>
        ) : null}
      </header>
      <div className={styles.body}>
        <WhatWeAreBuilding text={whatWeAreBuilding} taskBody={taskBody} />
        {intel.summary.trim() !== "" ? (
          <section className={styles.section} aria-label="Key architecture decisions">
            <h3 className={styles.sectionHeading}>Key architecture decisions</h3>
            <MarkdownContent source={intel.summary} compact />
          </section>
        ) : null}
        <ArchitectureDiagram diagram={intel.diagram} />
        <Scorecard tiles={intel.scorecard} />
        {detail && hasPhases ? (
          <section className={styles.section} aria-label="Implementation phases">
            <h3 className={styles.sectionHeading}>Implementation phases</h3>
            {intel.phases.map((phase, index) => (
              <PhaseCard key={index} phase={phase} count={intel.phases.length} />
            ))}
          </section>
        ) : null}
      </div>
    </div>
  );
}
