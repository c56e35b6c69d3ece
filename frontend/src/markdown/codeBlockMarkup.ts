// The markup of fenced code blocks and inline copy chips, produced as text
// because it lives inside rendered markdown, outside the component tree.
import { ICONS, type IconName } from "../ui/icons";

const ESCAPES: Readonly<Record<string, string>> = {
  "&": "&amp;",
  "<": "&lt;",
  ">": "&gt;",
  '"': "&quot;",
  "'": "&#39;",
};

export function escapeHtml(text: string): string {
  return text.replace(/[&<>"']/g, (c) => ESCAPES[c]!);
}

function iconSvg(name: IconName, state: "idle" | "copied"): string {
  const drawing = ICONS[name];
  const width = drawing.viewBox === 24 ? 1.8 : 1.5;
  const paths = drawing.strokes
    .map((stroke) => `<path d="${stroke.d}" stroke="currentColor" stroke-width="${stroke.width ?? width}"></path>`)
    .join("");
  return (
    `<svg class="code-block__copy-icon" data-copy-icon="${state}" width="14" height="14" ` +
    `viewBox="0 0 ${drawing.viewBox} ${drawing.viewBox}" fill="none" stroke-linecap="round" ` +
    `stroke-linejoin="round" aria-hidden="true">${paths}</svg>`
  );
}

const COPY_BUTTON =
  `<button type="button" class="code-block__copy" data-copy="" aria-label="Copy code">` +
  iconSvg("copy", "idle") +
  iconSvg("check", "copied") +
  `<span class="code-block__copy-label" data-copy-label="idle">Copy</span>` +
  `<span class="code-block__copy-label" data-copy-label="copied">Copied</span>` +
  `</button>`;

/**
 * One fenced block. `colouredInner` is the highlighter's markup for the inside of the
 * code element; without it the code is shown escaped and the block waits for an upgrade.
 */
export function codeBlockMarkup(code: string, writtenLanguage: string, colouredInner: string | null): string {
  const language = writtenLanguage.trim();
  const label = language
    ? `<span class="code-block__lang">${escapeHtml(language)}</span>`
    : `<span class="code-block__lang code-block__lang--empty">text</span>`;
  const pending = colouredInner === null ? ` data-highlight-pending="true"` : "";
  return (
    `<div class="code-block" data-lang="${escapeHtml(language)}" data-source="${escapeHtml(code)}"${pending}>` +
    `<div class="code-block__header">${label}${COPY_BUTTON}</div>` +
    // A long line scrolls the block sideways; the keyboard reaches it to scroll it, and its name says what it holds.
    `<pre class="code-block__pre" tabindex="0" role="region" aria-label="${escapeHtml(language ? `${language} code` : "Code")}">` +
    `${codeElement(colouredInner ?? escapeHtml(code))}</pre>` +
    `</div>`
  );
}

export function codeElement(inner: string): string {
  return `<code class="code-block__code">${inner}</code>`;
}

/** Inline code that copies itself when clicked; its name holds the code it shows, so saying what is seen reaches it. */
export function copyChipMarkup(code: string): string {
  const escaped = escapeHtml(code);
  return (
    `<button type="button" class="manual-test-chip" data-copy="" data-source="${escaped}" aria-label="Copy ${escaped}">` +
    `<code class="manual-test-chip__code">${escaped}</code></button>`
  );
}
