// The one sanitiser every rendered markdown text passes through.
import DOMPurify from "dompurify";

// The code-block markup must survive sanitising: its copy and upgrade work through these.
const CODE_BLOCK_ATTRIBUTES = [
  "data-copy",
  "data-lang",
  "data-source",
  "data-state",
  "data-highlight-pending",
  "data-copy-icon",
  "data-copy-label",
];

export function sanitizeHtml(html: string): string {
  return DOMPurify.sanitize(html, { ADD_ATTR: CODE_BLOCK_ATTRIBUTES });
}
