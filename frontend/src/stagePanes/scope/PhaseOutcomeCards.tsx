// One card per planned phase: what the builder gets from it, and its technical detail on request.
import type { PhaseOutcome } from "./scopeDocument";
import styles from "./scopeCards.module.css";

export function PhaseOutcomeCards({
  phases,
  technicalDetail,
}: {
  phases: readonly PhaseOutcome[];
  technicalDetail: boolean;
}) {
  if (phases.length === 0) return null;
  return (
    <section className={styles.block} aria-label="Phase Outcomes">
      <h3 className={styles.heading}>Phase Outcomes</h3>
      <ol className={styles.phases}>
        {phases.map((phase) => (
          <li key={phase.number} className={styles.card}>
            <span className={styles.overline}>
              PHASE {phase.number} OF {phases.length}
            </span>
            <strong className={styles.title}>{phase.title}</strong>
            {phase.description ? <p className={styles.description}>{phase.description}</p> : null}
            {technicalDetail ? <PhaseDetail phase={phase} /> : null}
          </li>
        ))}
      </ol>
    </section>
  );
}

function PhaseDetail({ phase }: { phase: PhaseOutcome }) {
  return (
    <dl className={styles.detail}>
      {phase.files ? (
        <>
          <dt>Files</dt>
          <dd className={styles.mono}>{phase.files}</dd>
        </>
      ) : null}
      {phase.verification.length > 0 ? (
        <>
          <dt>Verification</dt>
          <dd>
            <ul>
              {phase.verification.map((item, index) => (
                <li key={`${index}:${item}`}>{item}</li>
              ))}
            </ul>
          </dd>
        </>
      ) : null}
      {phase.effort ? (
        <>
          <dt>Estimated effort</dt>
          <dd>{phase.effort}</dd>
        </>
      ) : null}
    </dl>
  );
}
