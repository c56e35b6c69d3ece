// A markdown text shown through the one pipeline, inside the prose container.
import { useMemo } from "react";
import { cx } from "../ui/classNames";
import { renderMarkdown } from "./renderMarkdown";
import "./markdown.css";
import styles from "./MarkdownContent.module.css";

export interface MarkdownContentProps {
  source: string;
  /** Smaller type and tighter spacing, for side panels and cards. */
  compact?: boolean;
  className?: string;
  testId?: string;
}

export function MarkdownContent({ source, compact = false, className, testId }: MarkdownContentProps) {
  const html = useMemo(() => renderMarkdown(source), [source]);
  return (
    <div
      className={cx(styles.prose, compact && styles.compact, className)}
      data-testid={testId}
      dangerouslySetInnerHTML={{ __html: html }}
    />
  );
}
