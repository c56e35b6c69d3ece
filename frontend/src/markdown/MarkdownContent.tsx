// A markdown text shown through the one pipeline, inside the prose container.
import { useEffect, useMemo, useRef } from "react";
import { cx } from "../ui/classNames";
import { HIGHLIGHTER_READY_EVENT, isHighlighterReady, upgradePendingBlocks } from "./highlighter";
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
  const container = useRef<HTMLDivElement>(null);

  // Markup rendered while the highlighter loaded may reach the page after its one
  // document-wide upgrade; such blocks are coloured here.
  useEffect(() => {
    const upgrade = () => container.current && upgradePendingBlocks(container.current);
    if (isHighlighterReady()) upgrade();
    window.addEventListener(HIGHLIGHTER_READY_EVENT, upgrade);
    return () => window.removeEventListener(HIGHLIGHTER_READY_EVENT, upgrade);
  }, [html]);

  return (
    <div
      ref={container}
      className={cx(styles.prose, compact && styles.compact, className)}
      data-testid={testId}
      dangerouslySetInnerHTML={{ __html: html }}
    />
  );
}
