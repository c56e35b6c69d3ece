// Scores how closely each changed file deserves reading, and orders the files riskiest first.
import type { ParsedFile } from "./parseDiff";

export type RiskLevel = "high" | "medium" | "low";

export interface FileRisk {
  level: RiskLevel;
  score: number;
  reasons: string[];
}

export interface AssessedFile extends ParsedFile {
  risk: FileRisk;
  annotation: string | null;
}

export interface ReviewFinding {
  file?: string | null;
  line?: number | null;
  severity?: string | null;
  description?: string | null;
}

/** The parts of a review submission the diff reads: findings raise a file's risk, annotations explain it. */
export interface DiffSubmission {
  revision?: string | number | null;
  securityFindings?: readonly ReviewFinding[] | null;
  codeQualityFindings?: readonly ReviewFinding[] | null;
  changeAnnotations?: readonly { file?: string | null; note?: string | null }[] | null;
}

const LOCK_FILES = new Set(["pnpm-lock.yaml", "cargo.lock", "package-lock.json", "yarn.lock"]);
const SENSITIVE = /auth|token|secret|password|credential|crypt|permission|security|session|payment|keychain|sandbox/i;
// A desktop webview shell's configuration file stands beside the package manifests as a build surface.
const BUILD_SURFACE =
  /(?:^|\/)(?:package\.json|cargo\.toml|tauri\.conf\.json|tsconfig[^/]*\.json|vite\.config\.[a-z]+|\.github\/workflows\/|migrations?\/)/i;
const SOURCE_FILE = /\.(?:ts|tsx|js|jsx|rs|css|sql|sh)$/i;
const TEST_FILE = /\.(?:test|spec)\.(?:js|jsx|ts|tsx)$|(?:^|\/)tests?\//i;

export const isTestFile = (path: string) => TEST_FILE.test(path);

const fileName = (path: string) => path.slice(path.lastIndexOf("/") + 1);

function levelOf(score: number): RiskLevel {
  if (score >= 4) return "high";
  if (score >= 2) return "medium";
  return "low";
}

function findingsOf(submission: DiffSubmission | null | undefined): ReviewFinding[] {
  if (!submission) return [];
  return [...(submission.securityFindings ?? []), ...(submission.codeQualityFindings ?? [])];
}

export function riskOfFile(file: ParsedFile, diffHasTests: boolean, submission?: DiffSubmission | null): FileRisk {
  if (LOCK_FILES.has(fileName(file.path).toLowerCase())) return { level: "low", score: 0, reasons: ["Generated file"] };
  let score = 0;
  const reasons: string[] = [];
  const add = (points: number, reason: string) => {
    score += points;
    reasons.push(reason);
  };
  for (const finding of findingsOf(submission)) {
    if (finding.file !== file.path) continue;
    if (finding.severity === "critical") add(3, `Critical finding: ${finding.description ?? ""}`);
    else if (finding.severity === "warning") add(2, `Finding: ${finding.description ?? ""}`);
  }
  if (SENSITIVE.test(file.path)) add(3, "Touches a security-sensitive area");
  if (BUILD_SURFACE.test(file.path)) add(2, "Build, CI, or migration surface");
  const changed = file.additions + file.deletions;
  if (changed > 300) add(2, `Large change (${changed} lines)`);
  else if (changed > 120) add(1, `Sizable change (${changed} lines)`);
  if (file.deletions > 40 && file.deletions > 2 * file.additions) add(1, "Deletion-heavy");
  if (!diffHasTests && SOURCE_FILE.test(file.path) && !isTestFile(file.path) && file.changeKind !== "deleted") {
    add(1, "No test changes anywhere in this diff");
  }
  return { level: levelOf(score), score, reasons };
}

function annotationOf(file: ParsedFile, submission: DiffSubmission | null | undefined): string | null {
  const notes = submission?.changeAnnotations ?? [];
  const match = notes.find((note) => note.file === file.path) ?? notes.find((note) => note.file === file.oldPath);
  return match?.note ?? null;
}

/** Every file with its risk and annotation, highest score first; equal scores keep the diff's order. */
export function assessDiff(files: readonly ParsedFile[], submission?: DiffSubmission | null): AssessedFile[] {
  const diffHasTests = files.some((file) => isTestFile(file.path));
  const assessed = files.map((file) => ({
    ...file,
    risk: riskOfFile(file, diffHasTests, submission),
    annotation: annotationOf(file, submission),
  }));
  // Array sort is stable, so the diff's order survives among equals.
  return assessed.sort((a, b) => b.risk.score - a.risk.score);
}
