// Which highlighter language a fence or a file is coloured in.

const FENCE_ALIASES: Readonly<Record<string, string>> = {
  js: "javascript",
  ts: "typescript",
  rb: "ruby",
  py: "python",
  sh: "shellscript",
  bash: "shellscript",
  zsh: "shellscript",
  shell: "shellscript",
  md: "markdown",
  yml: "yaml",
};

const LANGUAGES_BY_EXTENSION = {
  ts: "typescript",
  tsx: "tsx",
  js: "javascript",
  jsx: "jsx",
  rs: "rust",
  css: "css",
  html: "html",
  json: "json",
  md: "markdown",
  yaml: "yaml",
  yml: "yaml",
  toml: "toml",
  sh: "shellscript",
  py: "python",
  go: "go",
  java: "java",
  c: "c",
  cpp: "cpp",
  h: "c",
  rb: "ruby",
  swift: "swift",
  kt: "kotlin",
  sql: "sql",
  graphql: "graphql",
  dockerfile: "dockerfile",
  xml: "xml",
  svg: "xml",
} as const satisfies Record<string, string>;

export type HighlighterLanguage = (typeof LANGUAGES_BY_EXTENSION)[keyof typeof LANGUAGES_BY_EXTENSION];

/** The languages the highlighter loads: exactly those a whole file can have. */
export const HIGHLIGHTER_LANGUAGES: readonly HighlighterLanguage[] = [
  ...new Set(Object.values(LANGUAGES_BY_EXTENSION)),
];

export const PLAIN_TEXT = "text";

/** The language a fence names: aliases resolved, empty meaning plain text, anything else as written. */
export function fenceLanguage(written: string): string {
  const key = written.trim().toLowerCase();
  if (key === "") return PLAIN_TEXT;
  return Object.hasOwn(FENCE_ALIASES, key) ? FENCE_ALIASES[key]! : key;
}

/** The language of a whole file, from its last path part. */
export function languageOfPath(path: string): string {
  const name = path.split(/[\\/]/).pop() ?? "";
  if (name.toLowerCase() === "dockerfile") return "dockerfile";
  const dot = name.lastIndexOf(".");
  if (dot < 0) return PLAIN_TEXT;
  const extension = name.slice(dot + 1).toLowerCase();
  return Object.hasOwn(LANGUAGES_BY_EXTENSION, extension)
    ? (LANGUAGES_BY_EXTENSION as Record<string, string>)[extension]!
    : PLAIN_TEXT;
}
