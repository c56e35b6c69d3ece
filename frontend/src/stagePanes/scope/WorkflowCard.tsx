// The workflow the scope agent classified: its template, tier and the chain of stages.
import { stageLabel, workflowStages } from "../../tasks/stages";
import { Badge } from "../../ui/Badge";
import { capitalise, templateLabel, type WorkflowClassification } from "./scopeRules";
import styles from "./scopeCards.module.css";

export function WorkflowCard({ workflow }: { workflow: WorkflowClassification | null }) {
  if (!workflow?.isClassified) return null;
  const stages = workflowStages(workflow.stages);
  return (
    <section className={styles.block} aria-label="Workflow" data-testid="scope-workflow">
      <h3 className={styles.heading}>Workflow</h3>
      <div className={styles.workflow}>
        {workflow.template ? <Badge variant="active">{templateLabel(workflow.template)}</Badge> : null}
        {workflow.tier ? <span className={styles.tier}>{capitalise(workflow.tier)}</span> : null}
      </div>
      <ol className={styles.chain} aria-label="Workflow stages">
        {stages.map((stage, index) => (
          <li key={stage} className={styles.stageChip} data-stage={stage}>
            {index > 0 ? (
              <span className={styles.connector} aria-hidden="true">
                ›
              </span>
            ) : null}
            <span className={styles.stageName}>{stageLabel(stage)}</span>
          </li>
        ))}
      </ol>
      {workflow.rationale ? <p className={styles.description}>{workflow.rationale}</p> : null}
    </section>
  );
}
