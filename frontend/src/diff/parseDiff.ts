// Reads the unified diff text of a task branch into files, hunks and numbered lines.
// The reading is in two steps: a scan that finds files, hunks and where each line's text
// lies (small typed arrays, cheap to hand from the parser's thread to the page), and an
// unpacking into line objects that the page can spread over several turns.

export type ChangeKind = "modified" | "renamed" | "added" | "deleted" | "binary";
export type LineKind = "add" | "del" | "context";

export interface DiffLine {
  kind: LineKind;
  /** The line without its first character. */
  text: string;
  oldLineNo: number | null;
  newLineNo: number | null;
}

export interface DiffHunk {
  /** The "@@" line as written. */
  header: string;
  oldStart: number;
  newStart: number;
  lines: DiffLine[];
}

export interface ParsedFile {
  path: string;
  oldPath: string;
  changeKind: ChangeKind;
  additions: number;
  deletions: number;
  hunks: DiffHunk[];
}

const FILE_HEADER = "diff --git ";
const HUNK_HEADER = /^@@ -(\d+)(?:,\d+)? \+(\d+)(?:,\d+)? @@/;

const withoutSidePrefix = (path: string) => (path.startsWith("a/") || path.startsWith("b/") ? path.slice(2) : path);

function openFile(rest: string): PackedFile {
  // "a/<p> b/<p>" names one path twice; only the halves tell where it splits when the path holds " b/" itself.
  const half = (rest.length - 1) / 2;
  if (
    rest.startsWith("a/") &&
    rest[half] === " " &&
    rest.slice(half + 1, half + 3) === "b/" &&
    rest.slice(2, half) === rest.slice(half + 3)
  ) {
    const path = rest.slice(2, half);
    return { path, oldPath: path, changeKind: "modified", additions: 0, deletions: 0, hunks: [] };
  }
  const split = rest.lastIndexOf(" b/");
  const oldPath = withoutSidePrefix(split >= 0 ? rest.slice(0, split) : rest);
  const path = withoutSidePrefix(split >= 0 ? rest.slice(split + 1) : rest);
  return {
    path,
    oldPath,
    changeKind: path === oldPath ? "modified" : "renamed",
    additions: 0,
    deletions: 0,
    hunks: [],
  };
}

/** The kind a header line of a file section sets, or null for lines that set none. */
function kindOfHeaderLine(line: string): ChangeKind | null {
  if (line.startsWith("new file mode")) return "added";
  if (line.startsWith("deleted file mode")) return "deleted";
  if (line.startsWith("rename from") || line.startsWith("rename to")) return "renamed";
  if (line.startsWith("Binary files ") || line.startsWith("GIT binary patch")) return "binary";
  return null;
}

/** A hunk of the scan: its lines are `count` entries of the scan's arrays from `first`. */
export interface PackedHunk {
  header: string;
  oldStart: number;
  newStart: number;
  first: number;
  count: number;
}

export interface PackedFile extends Omit<ParsedFile, "hunks"> {
  hunks: PackedHunk[];
}

export const LINE_CONTEXT = 0;
export const LINE_ADD = 1;
export const LINE_DEL = 2;

/** Files and hunks, and per hunk line its kind and the span of its text in the diff text. */
export interface PackedDiff {
  files: PackedFile[];
  kinds: Uint8Array;
  starts: Uint32Array;
  ends: Uint32Array;
}

class LineTable {
  kinds = new Uint8Array(1024);
  starts = new Uint32Array(1024);
  ends = new Uint32Array(1024);
  size = 0;
  push(kind: number, start: number, end: number): void {
    if (this.size === this.kinds.length) {
      const grow = <T extends Uint8Array | Uint32Array>(array: T, make: (n: number) => T) => {
        const next = make(array.length * 2);
        next.set(array);
        return next;
      };
      this.kinds = grow(this.kinds, (n) => new Uint8Array(n));
      this.starts = grow(this.starts, (n) => new Uint32Array(n));
      this.ends = grow(this.ends, (n) => new Uint32Array(n));
    }
    this.kinds[this.size] = kind;
    this.starts[this.size] = start;
    this.ends[this.size] = end;
    this.size++;
  }
}

export function scanDiff(text: string): PackedDiff {
  const files: PackedFile[] = [];
  const table = new LineTable();
  let file: PackedFile | null = null;
  let hunk: PackedHunk | null = null;
  const blank = text.trim() === "";
  // The line feed that ends the text opens no line: read as empty context it would lengthen the last hunk.
  for (let start = 0; !blank && start < text.length; ) {
    const feed = text.indexOf("\n", start);
    const next = feed < 0 ? text.length : feed + 1;
    // Files with Windows line ends (or a diff saved with them) carry a carriage return the viewer must not show.
    let end = feed < 0 ? text.length : feed;
    if (end > start && text.charCodeAt(end - 1) === 13) end--;
    const lineStart = start;
    start = next;
    const marker = end > lineStart ? text[lineStart] : undefined;

    if (hunk && file && (marker === "+" || marker === "-" || marker === " " || marker === undefined)) {
      const kind = marker === "+" ? LINE_ADD : marker === "-" ? LINE_DEL : LINE_CONTEXT;
      table.push(kind, Math.min(lineStart + 1, end), end);
      hunk.count++;
      if (kind === LINE_ADD) file.additions++;
      else if (kind === LINE_DEL) file.deletions++;
      continue;
    }
    if (hunk && marker === "\\") continue;
    const line = text.slice(lineStart, end);
    if (line.startsWith(FILE_HEADER)) {
      file = openFile(line.slice(FILE_HEADER.length));
      files.push(file);
      hunk = null;
      continue;
    }
    if (!file) continue;
    const header = HUNK_HEADER.exec(line);
    if (header) {
      hunk = { header: line, oldStart: Number(header[1]), newStart: Number(header[2]), first: table.size, count: 0 };
      file.hunks.push(hunk);
      continue;
    }
    // Any other line ends the hunk; outside one, lines that set nothing are skipped ("index", "---", "+++").
    hunk = null;
    const kind = kindOfHeaderLine(line);
    if (kind) file.changeKind = kind;
    // The rename lines name each path whole, where the file header can only guess its split.
    if (line.startsWith("rename from ")) file.oldPath = line.slice("rename from ".length);
    else if (line.startsWith("rename to ")) file.path = line.slice("rename to ".length);
  }
  return {
    files,
    kinds: table.kinds.slice(0, table.size),
    starts: table.starts.slice(0, table.size),
    ends: table.ends.slice(0, table.size),
  };
}

/** Lines unpacked between two pauses of the page's unpacking. */
export const UNPACK_SLICE_LINES = 10_000;

/** Builds the files from a scan, pausing (yielding) after each slice of lines. */
export function* unpackDiff(text: string, packed: PackedDiff): Generator<void, ParsedFile[]> {
  const { kinds, starts, ends } = packed;
  const files: ParsedFile[] = [];
  let sinceYield = 0;
  for (const { hunks, ...meta } of packed.files) {
    const file: ParsedFile = { ...meta, hunks: [] };
    files.push(file);
    for (const { header, oldStart, newStart, first, count } of hunks) {
      const lines: DiffLine[] = new Array(count);
      let oldNo = oldStart;
      let newNo = newStart;
      for (let i = 0; i < count; i++) {
        const at = first + i;
        const lineText = text.slice(starts[at], ends[at]);
        const kind = kinds[at];
        if (kind === LINE_ADD) lines[i] = { kind: "add", text: lineText, oldLineNo: null, newLineNo: newNo++ };
        else if (kind === LINE_DEL) lines[i] = { kind: "del", text: lineText, oldLineNo: oldNo++, newLineNo: null };
        else lines[i] = { kind: "context", text: lineText, oldLineNo: oldNo++, newLineNo: newNo++ };
        if (++sinceYield >= UNPACK_SLICE_LINES) {
          sinceYield = 0;
          yield;
        }
      }
      file.hunks.push({ header, oldStart, newStart, lines });
    }
  }
  return files;
}

export function parseDiff(text: string): ParsedFile[] {
  const steps = unpackDiff(text, scanDiff(text));
  for (;;) {
    const step = steps.next();
    if (step.done) return step.value;
  }
}
