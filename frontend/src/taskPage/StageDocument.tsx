// The stage's section of the task document, rendered through the one markdown pipeline and its prose styles.
import { useMemo } from "react";
import { withoutEmptySections } from "../markdown/emptySections";
import { MarkdownContent } from "../markdown/MarkdownContent";
import { renderMarkdown } from "../markdown/renderMarkdown";
import { stageLabel } from "../tasks/stages";
import styles from "./GenericStagePane.module.css";

export function StageDocument({ stage, content }: { stage: string; content: string }) {
  // Headings the agent has not written under yet are left out; with nothing left the stage says what it waits for.
  const written = useMemo(() => withoutEmptySections(content).trim(), [content]);
  const rendersEmpty = useMemo(() => written !== "" && renderMarkdown(written) === "", [written]);
  return (
    <article className={styles.document} data-testid="stage-document" data-stage={stage}>
      {written === "" ? (
        <p className={styles.empty}>{`No ${stageLabel(stage)} document yet — the ${stageLabel(stage)} agent writes it here.`}</p>
      ) : rendersEmpty ? (
        // The text itself when the pipeline gives nothing back, never as markup.
        <pre className={styles.plain}>{content}</pre>
      ) : (
        <MarkdownContent source={written} />
      )}
    </article>
  );
}
