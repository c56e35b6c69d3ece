// Quotes the node and edge labels of a flowchart that agents often leave bare,
// so that punctuation inside a label cannot break the diagram.

const KEPT_STATEMENTS = ["style", "classdef", "linkstyle", "click", "class"];
const OPENERS: [string, string][] = [
  ["([", "])"],
  ["[[", "]]"],
  ["[(", ")]"],
  ["((", "))"],
  ["{{", "}}"],
  ["[", "]"],
  ["(", ")"],
  ["{", "}"],
];
const PLAIN_LABEL = /^[A-Za-z0-9 \t_.\-/:]*$/;

function isFlowchart(lines: string[]): boolean {
  let inFrontMatter = false;
  for (const line of lines) {
    const trimmed = line.trim();
    if (trimmed === "---") {
      inFrontMatter = !inFrontMatter;
      continue;
    }
    if (inFrontMatter || trimmed === "" || trimmed.startsWith("%%")) continue;
    const lower = trimmed.toLowerCase();
    return lower.startsWith("graph") || lower.startsWith("flowchart");
  }
  return false;
}

export function quoteLabel(label: string): string {
  const trimmed = label.trim();
  if (trimmed === "") return label;
  if (trimmed.length >= 2 && trimmed.startsWith('"') && trimmed.endsWith('"')) return label;
  if (PLAIN_LABEL.test(label)) return label;
  return `"${label.replaceAll('"', "#quot;")}"`;
}

function findClose(line: string, from: number, open: string, close: string): number {
  let depth = 0;
  for (let i = from; i < line.length; i++) {
    if (line.startsWith(close, i)) {
      if (depth === 0) return i;
      depth -= 1;
      i += close.length - 1;
    } else if (line.startsWith(open, i)) {
      depth += 1;
      i += open.length - 1;
    }
  }
  return -1;
}

function quoteLine(line: string): string {
  let out = "";
  let i = 0;
  while (i < line.length) {
    if (line[i] === "|") {
      const end = line.indexOf("|", i + 1);
      if (end > i) {
        out += `|${quoteLabel(line.slice(i + 1, end))}|`;
        i = end + 1;
        continue;
      }
    }
    const opener = OPENERS.find(([open]) => line.startsWith(open, i));
    if (opener) {
      const [open, close] = opener;
      const end = findClose(line, i + open.length, open, close);
      if (end >= 0) {
        const label = line.slice(i + open.length, end);
        out += open + (open === "{{" ? label : quoteLabel(label)) + close;
        i = end + close.length;
        continue;
      }
    }
    out += line[i];
    i += 1;
  }
  return out;
}

function keptAsIs(trimmed: string): boolean {
  const lower = trimmed.toLowerCase();
  return KEPT_STATEMENTS.some((word) => lower === word || lower.startsWith(`${word} `));
}

/** Never fails: on any internal error the source is returned unchanged. */
export function repairFlowchart(source: string): string {
  try {
    if (source.trim() === "") return source;
    const lines = source.split("\n");
    if (!isFlowchart(lines)) return source;
    let inFrontMatter = false;
    return lines
      .map((line) => {
        const trimmed = line.trim();
        if (trimmed === "---") {
          inFrontMatter = !inFrontMatter;
          return line;
        }
        if (inFrontMatter || trimmed === "" || trimmed.startsWith("%%") || keptAsIs(trimmed)) return line;
        return quoteLine(line);
      })
      .join("\n");
  } catch {
    return source;
  }
}
