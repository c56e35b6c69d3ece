// What quick open shows of a search result: the path and the name, with the matched characters marked.

export interface FileMatch {
  path: string;
  name: string;
  matchIndices: number[];
}

export interface MarkedPiece {
  text: string;
  matched: boolean;
}

/** Splits text into runs of matched and unmatched characters. */
export function markMatches(text: string, indices: ReadonlySet<number>): MarkedPiece[] {
  const pieces: MarkedPiece[] = [];
  for (let i = 0; i < text.length; i++) {
    const matched = indices.has(i);
    const last = pieces[pieces.length - 1];
    if (last && last.matched === matched) last.text += text[i];
    else pieces.push({ text: text[i], matched });
  }
  return pieces;
}

/** The name sits at the path's end, so its positions are the path's shifted by the length of what precedes it. */
export function nameIndices(match: FileMatch): Set<number> {
  const shift = match.path.length - match.name.length;
  return new Set(
    match.matchIndices.map((index) => index - shift).filter((index) => index >= 0 && index < match.name.length),
  );
}

export function toFileMatches(answer: unknown): FileMatch[] {
  if (!Array.isArray(answer)) return [];
  return answer
    .filter((item): item is FileMatch => !!item && typeof item.path === "string" && typeof item.name === "string")
    .map((item) => ({
      path: item.path,
      name: item.name,
      matchIndices: Array.isArray(item.matchIndices) ? item.matchIndices.filter((i) => typeof i === "number") : [],
    }));
}
