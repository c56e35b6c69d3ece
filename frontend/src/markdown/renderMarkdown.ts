// The one markdown pipeline: parse with GitHub-flavoured extensions, render
// fenced code as code blocks and task items as named read-only checkboxes, sanitise every result.
import { Marked, type Tokens } from "marked";
import { codeBlockMarkup, copyChipMarkup } from "./codeBlockMarkup";
import { colouredCodeInner } from "./highlighter";
import { fenceLanguage } from "./languages";
import { sanitizeHtml } from "./sanitizeHtml";
import { nameTaskCheckbox, renderTaskCheckbox } from "./taskListItems";

export { languageOfPath } from "./languages";
export { highlightFile, HIGHLIGHTER_READY_EVENT, whenHighlighterReady } from "./highlighter";

const PARSER_OPTIONS = { gfm: true, breaks: false, async: false } as const;

function renderFence({ text, lang }: Tokens.Code): string {
  // The info string's first word names the language, as in any fence.
  const written = (lang ?? "").trim().split(/\s/)[0] ?? "";
  return codeBlockMarkup(text, written, colouredCodeInner(text, fenceLanguage(written)));
}

const blockParser = new Marked({
  ...PARSER_OPTIONS,
  renderer: { code: renderFence, checkbox: renderTaskCheckbox },
  walkTokens: nameTaskCheckbox,
});
const inlineParser = new Marked(PARSER_OPTIONS);
const chipParser = new Marked({
  ...PARSER_OPTIONS,
  renderer: { codespan: ({ text }: Tokens.Codespan) => copyChipMarkup(text) },
});

function sanitizedOutput(produce: () => unknown): string {
  let html: unknown;
  try {
    html = produce();
  } catch {
    return "";
  }
  return typeof html === "string" ? sanitizeHtml(html) : "";
}

/** Markdown as sanitised HTML; empty when the parser does not give text. */
export function renderMarkdown(source: string): string {
  return sanitizedOutput(() => blockParser.parse(source));
}

/** Inline markdown only; with `copyableCode` code spans become copy chips. */
export function renderInlineMarkdown(source: string, options: { copyableCode?: boolean } = {}): string {
  const parser = options.copyableCode ? chipParser : inlineParser;
  return sanitizedOutput(() => parser.parseInline(source));
}

const isHeading = (line: string) => line.startsWith("#");

/** The first paragraph as one line: headings before it skipped, ended by a blank line or a heading. */
export function markdownSummary(source: string): string {
  const lines = source.split(/\r?\n/).map((line) => line.trim());
  let index = 0;
  while (index < lines.length && (lines[index] === "" || isHeading(lines[index]!))) index++;
  const paragraph: string[] = [];
  for (; index < lines.length; index++) {
    const line = lines[index]!;
    if (line === "" || isHeading(line)) break;
    paragraph.push(line);
  }
  return paragraph.join(" ");
}
