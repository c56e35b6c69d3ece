// The syntax highlighter: loaded once on first use, each grammar of its fixed language set
// on the first use of that language; blocks rendered before their grammar arrived are
// coloured in place when it does.
import { codeElement } from "./codeBlockMarkup";
import { fenceLanguage, PLAIN_TEXT, type HighlighterLanguage } from "./languages";
import { sanitizeHtml } from "./sanitizeHtml";

export const HIGHLIGHTER_READY_EVENT = "korvane:markdown-highlighter-ready";
export const HIGHLIGHTER_THEME = "github-dark-dimmed";

/** The part of the highlighter the front end uses. */
export interface Colourer {
  codeToHtml(code: string, options: { lang: string; theme: string }): string;
  getLoadedLanguages(): string[];
  /** Adds grammars after creation; a colourer without it has all it will ever have. */
  loadLanguage?(...grammars: never[]): Promise<void>;
  /** Tokens per line, continuing from the state a previous piece of the same text ended in. */
  // Options are { lang, theme, grammarState? }, typed loosely so the highlighter's own, wider types fit.
  codeToTokens?(code: string, options: never): { tokens: ColouredToken[][]; grammarState?: unknown };
}

/** A run of one colour within a line. */
export interface ColouredToken {
  content: string;
  color?: string;
  /** The highlighter's bit set: 1 italic, 2 bold, 4 underline. */
  fontStyle?: number;
}

/** Colours a long text piece by piece; each call takes the state the previous piece ended in. */
export type PieceColourer = (code: string, state: unknown) => { lines: ColouredToken[][]; state: unknown };

type Loader = () => Promise<Colourer>;

// Each grammar is its own chunk; the record's type keeps it to exactly the file languages.
const GRAMMARS: Record<HighlighterLanguage, () => Promise<unknown>> = {
  typescript: () => import("shiki/langs/typescript.mjs"),
  tsx: () => import("shiki/langs/tsx.mjs"),
  javascript: () => import("shiki/langs/javascript.mjs"),
  jsx: () => import("shiki/langs/jsx.mjs"),
  rust: () => import("shiki/langs/rust.mjs"),
  css: () => import("shiki/langs/css.mjs"),
  html: () => import("shiki/langs/html.mjs"),
  json: () => import("shiki/langs/json.mjs"),
  markdown: () => import("shiki/langs/markdown.mjs"),
  yaml: () => import("shiki/langs/yaml.mjs"),
  toml: () => import("shiki/langs/toml.mjs"),
  shellscript: () => import("shiki/langs/shellscript.mjs"),
  python: () => import("shiki/langs/python.mjs"),
  go: () => import("shiki/langs/go.mjs"),
  java: () => import("shiki/langs/java.mjs"),
  c: () => import("shiki/langs/c.mjs"),
  cpp: () => import("shiki/langs/cpp.mjs"),
  ruby: () => import("shiki/langs/ruby.mjs"),
  swift: () => import("shiki/langs/swift.mjs"),
  kotlin: () => import("shiki/langs/kotlin.mjs"),
  sql: () => import("shiki/langs/sql.mjs"),
  graphql: () => import("shiki/langs/graphql.mjs"),
  dockerfile: () => import("shiki/langs/dockerfile.mjs"),
  xml: () => import("shiki/langs/xml.mjs"),
};

// The page's policy forbids WebAssembly, so the regular expressions run on the JavaScript engine.
// The core starts without grammars: each language's grammar loads the first time it is asked for.
const loadShiki: Loader = async () => {
  const [{ createHighlighterCore }, { createJavaScriptRegexEngine }] = await Promise.all([
    import("shiki/core"),
    import("shiki/engine/javascript"),
  ]);
  return createHighlighterCore({
    themes: [import("shiki/themes/github-dark-dimmed.mjs")],
    langs: [],
    engine: createJavaScriptRegexEngine({ forgiving: true }),
  });
};

let loader: Loader = loadShiki;
let loading: Promise<Colourer | null> | null = null;
let core: Colourer | null = null;
let ready: Colourer | null = null;
let waiting: (() => void)[] = [];
// Languages asked for before the core arrived; the first ready moment waits for them too.
let wanted = new Set<HighlighterLanguage>();
let grammarLoads = new Map<HighlighterLanguage, Promise<void>>();

const runQuietly = (callback: () => void) => {
  try {
    callback();
  } catch {
    // A failing listener never stops the others.
  }
};

/** Replaces how the highlighter is loaded and forgets any earlier load (tests). */
export function setHighlighterLoader(next: Loader | null): void {
  loader = next ?? loadShiki;
  loading = null;
  core = null;
  ready = null;
  waiting = [];
  wanted = new Set();
  grammarLoads = new Map();
}

const hasGrammar = (language: string): language is HighlighterLanguage => Object.hasOwn(GRAMMARS, language);

function announce(): void {
  upgradePendingBlocks(document);
  window.dispatchEvent(new Event(HIGHLIGHTER_READY_EVENT));
}

/** Loads one grammar into the core, once; a grammar that fails to load leaves its language plain. */
function loadGrammar(highlighter: Colourer, language: HighlighterLanguage): Promise<void> {
  let load = grammarLoads.get(language);
  if (!load) {
    load = (async () => {
      if (!highlighter.loadLanguage || highlighter.getLoadedLanguages().includes(language)) return;
      await highlighter.loadLanguage(GRAMMARS[language]() as never);
    })().catch(() => {
      // Asked again later, a failed grammar gets another try.
      grammarLoads.delete(language);
    });
    grammarLoads.set(language, load);
  }
  return load;
}

/** Begins the one load; later calls share it. Resolves with null when it failed. */
export function startHighlighter(): Promise<Colourer | null> {
  loading ??= loader().then(
    async (highlighter) => {
      core = highlighter;
      await Promise.all([...wanted].map((language) => loadGrammar(highlighter, language)));
      wanted.clear();
      ready = highlighter;
      announce();
      const queued = waiting;
      waiting = [];
      queued.forEach(runQuietly);
      return highlighter;
    },
    // A failed load leaves every block plain.
    () => null,
  );
  return loading;
}

// The test runner starts the highlighter itself, so that rendering alone loads nothing there.
const startsOnFirstUse = import.meta.env.MODE !== "test";

/** Makes sure a language's grammar is on its way; blocks in it are upgraded when it arrives. */
function requestLanguage(language: string): void {
  if (!core) {
    if (hasGrammar(language)) wanted.add(language);
    if (startsOnFirstUse) void startHighlighter();
    return;
  }
  if (!hasGrammar(language)) return;
  if (grammarLoads.has(language)) return;
  const highlighter = core;
  void loadGrammar(highlighter, language).then(() => {
    if (ready === highlighter && highlighter.getLoadedLanguages().includes(language)) announce();
  });
}

export const isHighlighterReady = (): boolean => ready !== null;

/** Runs the callback once the highlighter is ready (soon, when it already is). */
export function whenHighlighterReady(callback: () => void): void {
  if (ready) queueMicrotask(() => runQuietly(callback));
  else waiting.push(callback);
}

/** Whether a block in this language can be coloured now; asks for what is missing otherwise. */
function canColour(language: string): boolean {
  if (ready && (!hasGrammar(language) || ready.getLoadedLanguages().includes(language))) return true;
  requestLanguage(language);
  return false;
}

function colourWith(highlighter: Colourer, code: string, language: string): string {
  const lang = highlighter.getLoadedLanguages().includes(language) ? language : PLAIN_TEXT;
  return highlighter.codeToHtml(code, { lang, theme: HIGHLIGHTER_THEME });
}

/** The coloured markup inside the code element, or null when not ready or colouring failed. */
export function colouredCodeInner(code: string, language: string): string | null {
  if (!canColour(language) || !ready) return null;
  try {
    const match = /<code[^>]*>([\s\S]*)<\/code>/.exec(colourWith(ready, code, language));
    return match ? match[1]! : null;
  } catch {
    return null;
  }
}

/** A whole file coloured; waits for the highlighter; empty when that is impossible. */
export async function highlightFile(text: string, language: string): Promise<string> {
  const highlighter = await startHighlighter();
  if (!highlighter) return "";
  if (hasGrammar(language)) await loadGrammar(highlighter, language);
  try {
    return sanitizeHtml(colourWith(highlighter, text, language));
  } catch {
    return "";
  }
}

/** A colourer for a long file's pieces in order, once the highlighter and the grammar are in; null when impossible. */
export async function pieceColourer(language: string): Promise<PieceColourer | null> {
  const highlighter = await startHighlighter();
  if (!highlighter?.codeToTokens) return null;
  if (hasGrammar(language)) await loadGrammar(highlighter, language);
  const lang = highlighter.getLoadedLanguages().includes(language) ? language : PLAIN_TEXT;
  const tokenize = highlighter.codeToTokens.bind(highlighter);
  return (code, state) => {
    const result = tokenize(code, {
      lang,
      theme: HIGHLIGHTER_THEME,
      ...(state === undefined ? {} : { grammarState: state }),
    } as never);
    return { lines: result.tokens, state: result.grammarState };
  };
}

/** Colours every block below the root that was rendered before the highlighter was ready. */
export function upgradePendingBlocks(root: ParentNode): void {
  for (const block of root.querySelectorAll<HTMLElement>('.code-block[data-highlight-pending="true"]')) {
    const body = block.querySelector(".code-block__pre");
    const source = block.getAttribute("data-source") ?? body?.querySelector("code")?.textContent ?? "";
    const inner = colouredCodeInner(source, fenceLanguage(block.getAttribute("data-lang") ?? ""));
    if (!body || inner === null) continue;
    body.innerHTML = sanitizeHtml(codeElement(inner));
    block.removeAttribute("data-highlight-pending");
  }
}
