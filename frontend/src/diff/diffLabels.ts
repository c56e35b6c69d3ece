// The texts the diff list and viewer show for a file: its path, change and risk.
import type { BadgeVariant } from "../ui/Badge";
import type { AssessedFile, RiskLevel } from "./assessDiff";
import type { ChangeKind, ParsedFile } from "./parseDiff";

export const MINUS = "\u2212";

export const shownPath = (file: Pick<ParsedFile, "path" | "oldPath" | "changeKind">) =>
  file.changeKind === "renamed" && file.oldPath !== file.path ? `${file.oldPath} → ${file.path}` : file.path;

const CHANGE_LABELS: Partial<Record<ChangeKind, string>> = {
  added: "Added",
  deleted: "Deleted",
  renamed: "Renamed",
  binary: "Binary",
};
export const changeLabel = (kind: ChangeKind): string | null => CHANGE_LABELS[kind] ?? null;

const RISK_LABELS: Record<RiskLevel, string> = { high: "High risk", medium: "Medium risk", low: "Low risk" };
export const riskLabel = (level: RiskLevel) => RISK_LABELS[level];
const RISK_BADGES: Record<RiskLevel, BadgeVariant> = { high: "error", medium: "warning", low: "default" };
export const riskBadge = (level: RiskLevel) => RISK_BADGES[level];

/** The annotation when the review left one, else why the file scored as it did. */
export const fileDetail = (file: AssessedFile) => file.annotation ?? file.risk.reasons.join(" · ");
