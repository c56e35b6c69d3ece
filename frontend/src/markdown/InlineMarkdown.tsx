// A line of an agent's markdown (bold, code, links) shown in running text: agents write their
// criteria, outcomes and decisions in markdown, and shown raw they read "**JSON**" and backticks.
import { useMemo } from "react";
import { renderInlineMarkdown } from "./renderMarkdown";

const CODE_SPAN = /(`+[^`]*`+)/;

/**
 * The text with its angle brackets outside code spans written as characters, so that a "<name>"
 * in prose is shown rather than read as a tag and dropped; inside code spans the parser escapes them.
 */
export function anglesAsText(text: string): string {
  return text
    .split(CODE_SPAN)
    .map((part, index) => (index % 2 === 1 ? part : part.replace(/</g, "&lt;").replace(/>/g, "&gt;")))
    .join("");
}

export function InlineMarkdown({ text, className }: { text: string; className?: string }) {
  const html = useMemo(() => renderInlineMarkdown(anglesAsText(text)), [text]);
  return <span className={className} dangerouslySetInnerHTML={{ __html: html }} />;
}
