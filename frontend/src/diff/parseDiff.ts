// Reads the unified diff text of a task branch into files, hunks and numbered lines.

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

function openFile(rest: string): ParsedFile {
  // "a/<p> b/<p>" names one path twice; only the halves tell where it splits when the path holds " b/" itself.
  const half = (rest.length - 1) / 2;
  if (rest.startsWith("a/") && rest[half] === " " && rest.slice(half + 1, half + 3) === "b/" && rest.slice(2, half) === rest.slice(half + 3)) {
    const path = rest.slice(2, half);
    return { path, oldPath: path, changeKind: "modified", additions: 0, deletions: 0, hunks: [] };
  }
  const split = rest.lastIndexOf(" b/");
  const oldPath = withoutSidePrefix(split >= 0 ? rest.slice(0, split) : rest);
  const path = withoutSidePrefix(split >= 0 ? rest.slice(split + 1) : rest);
  return { path, oldPath, changeKind: path === oldPath ? "modified" : "renamed", additions: 0, deletions: 0, hunks: [] };
}

/** The kind a header line of a file section sets, or null for lines that set none. */
function kindOfHeaderLine(line: string): ChangeKind | null {
  if (line.startsWith("new file mode")) return "added";
  if (line.startsWith("deleted file mode")) return "deleted";
  if (line.startsWith("rename from") || line.startsWith("rename to")) return "renamed";
  if (line.startsWith("Binary files ") || line.startsWith("GIT binary patch")) return "binary";
  return null;
}

export function parseDiff(text: string): ParsedFile[] {
  const files: ParsedFile[] = [];
  if (text.trim() === "") return files;
  const lines = text.split("\n");
  // The line feed that ends the text opens no line: read as an empty context line it would lengthen the last hunk.
  if (lines[lines.length - 1] === "") lines.pop();

  let file: ParsedFile | null = null;
  let hunk: DiffHunk | null = null;
  let oldNo = 0;
  let newNo = 0;
  for (const raw of lines) {
    // Files with Windows line ends (or a diff saved with them) carry a carriage return the viewer must not show.
    const line = raw.endsWith("\r") ? raw.slice(0, -1) : raw;
    if (line.startsWith(FILE_HEADER)) {
      file = openFile(line.slice(FILE_HEADER.length));
      files.push(file);
      hunk = null;
      continue;
    }
    if (!file) continue;
    const header = HUNK_HEADER.exec(line);
    if (header) {
      oldNo = Number(header[1]);
      newNo = Number(header[2]);
      hunk = { header: line, oldStart: oldNo, newStart: newNo, lines: [] };
      file.hunks.push(hunk);
      continue;
    }
    if (hunk) {
      const marker = line[0];
      if (marker === "+") {
        hunk.lines.push({ kind: "add", text: line.slice(1), oldLineNo: null, newLineNo: newNo++ });
        file.additions++;
        continue;
      }
      if (marker === "-") {
        hunk.lines.push({ kind: "del", text: line.slice(1), oldLineNo: oldNo++, newLineNo: null });
        file.deletions++;
        continue;
      }
      if (marker === " " || marker === undefined) {
        hunk.lines.push({ kind: "context", text: line.slice(1), oldLineNo: oldNo++, newLineNo: newNo++ });
        continue;
      }
      if (marker === "\\") continue;
      hunk = null;
    }
    const kind = kindOfHeaderLine(line);
    if (kind) file.changeKind = kind;
    // The rename lines name each path whole, where the file header can only guess its split.
    if (line.startsWith("rename from ")) file.oldPath = line.slice("rename from ".length);
    else if (line.startsWith("rename to ")) file.path = line.slice("rename to ".length);
  }
  return files;
}
