// A markdown text shown through the one pipeline, inside the prose container.
import { useEffect, useId, useMemo, useRef } from "react";
import { renderMermaid } from "../diagram/renderMermaid";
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

  // Mermaid fences are drawn as diagrams by the renderer the architecture view uses; a source it
  // cannot draw stays as its code block.
  const prefix = `md-mermaid-${useId().replace(/[^A-Za-z0-9_-]/g, "")}`;
  useEffect(() => {
    const blocks = [...(container.current?.querySelectorAll<HTMLElement>('.code-block[data-lang="mermaid"]') ?? [])];
    let current = true;
    for (const block of blocks) {
      // The sanitiser drops a source attribute holding "-->" (a comment's end), so the code's text stands in.
      const source = block.getAttribute("data-source") ?? block.querySelector("code")?.textContent ?? "";
      renderMermaid(prefix, source).then(
        (svg) => {
          if (!current || !block.isConnected) return;
          const diagram = document.createElement("div");
          diagram.className = "markdown-diagram";
          diagram.setAttribute("role", "img");
          diagram.setAttribute("aria-label", "Diagram");
          // The renderer's strict mode has already cleaned the labels; the SVG is its own markup.
          diagram.innerHTML = svg;
          block.replaceWith(diagram);
        },
        () => {},
      );
    }
    return () => {
      current = false;
    };
  }, [html, prefix]);

  return (
    <div
      ref={container}
      className={cx(styles.prose, compact && styles.compact, className)}
      data-testid={testId}
      dangerouslySetInnerHTML={{ __html: html }}
    />
  );
}
