// A suggested task's brief reads as two parts: its first line says what the task is, the
// rest says why it is worth doing. The brief comes from an agent, so anything not text
// counts as empty.

export interface BriefParts {
  what: string;
  why: string;
}

export function splitBrief(brief: unknown): BriefParts {
  const text = typeof brief === "string" ? brief : "";
  const lineBreak = text.indexOf("\n");
  if (lineBreak < 0) return { what: text.trim(), why: "" };
  return { what: text.slice(0, lineBreak).trim(), why: text.slice(lineBreak + 1).trim() };
}

/** The text a picked suggestion becomes: its title, a blank line and its brief. */
export const suggestionRawText = (title: unknown, brief: unknown): string =>
  `${typeof title === "string" ? title : ""}\n\n${typeof brief === "string" ? brief : ""}`.trim();
