// The stage's section of the task document, rendered through the one markdown pipeline.
import { renderMarkdown } from "../markdown/renderMarkdown";
import { stageLabel } from "../tasks/stages";
import styles from "./GenericStagePane.module.css";

export function StageDocument({ stage, content }: { stage: string; content: string }) {
  const html = content.trim() === "" ? "" : renderMarkdown(content);
  return (
    <article className={styles.document} data-testid="stage-document" data-stage={stage}>
      {content.trim() === "" ? (
        <p className={styles.empty}>{`No ${stageLabel(stage)} document yet.`}</p>
      ) : html !== "" ? (
        // Sanitised by the markdown pipeline.
        <div className={styles.markdown} dangerouslySetInnerHTML={{ __html: html }} />
      ) : (
        // The text itself when the pipeline gives nothing back, never as markup.
        <pre className={styles.plain}>{content}</pre>
      )}
    </article>
  );
}
