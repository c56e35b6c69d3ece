// Drops the headings of a markdown text that head nothing: a section the agent has not written yet
// is left out rather than shown as a bare title.

const HEADING = /^ {0,3}(#{1,6})(?:[ \t]|$)/;
const FENCE = /^ {0,3}(`{3,}|~{3,})/;

interface Line {
  text: string;
  /** The heading's level, 0 for any other line. */
  level: number;
  blank: boolean;
}

function classify(markdown: string): Line[] {
  let fence: string | null = null;
  return markdown.split("\n").map((text) => {
    const opened = FENCE.exec(text);
    if (fence !== null) {
      if (opened && opened[1][0] === fence[0] && opened[1].length >= fence.length) fence = null;
      return { text, level: 0, blank: false };
    }
    if (opened) {
      fence = opened[1];
      return { text, level: 0, blank: false };
    }
    const heading = HEADING.exec(text);
    return { text, level: heading ? heading[1].length : 0, blank: text.trim() === "" };
  });
}

/** The nearest line after the one being looked at that has text; `kept` holds the later lines, last one nearest. */
function nextWithText(kept: readonly Line[]): Line | undefined {
  for (let j = kept.length - 1; j >= 0; j--) if (!kept[j].blank) return kept[j];
  return undefined;
}

export function withoutEmptySections(markdown: string): string {
  const lines = classify(markdown);
  // From the end, so that a heading whose subsections are all empty is found empty too.
  const kept: Line[] = [];
  for (let i = lines.length - 1; i >= 0; i--) {
    const line = lines[i];
    if (line.level > 0) {
      const next = nextWithText(kept);
      if (next === undefined || (next.level > 0 && next.level <= line.level)) continue;
    }
    kept.push(line);
  }
  return kept
    .reverse()
    .map((line) => line.text)
    .join("\n");
}
