// The external issues linked to a task: how each system is named on a badge.

export interface LinkedIssue {
  system: string;
  id: string;
  url: string | null;
  title: string | null;
}

export const ISSUE_SYSTEMS: readonly { value: string; label: string; short: string }[] = [
  { value: "linear", label: "Linear", short: "LIN" },
  { value: "github-issues", label: "GitHub Issues", short: "GH" },
  { value: "jira", label: "JIRA", short: "JIRA" },
  { value: "gitlab-issues", label: "GitLab Issues", short: "GL" },
  { value: "sentry", label: "Sentry", short: "SNT" },
];

/** Fewer issues than this are shown inline; this many collapse into a count. */
export const INLINE_LIMIT = 3;

export const systemShortLabel = (system: string): string =>
  ISSUE_SYSTEMS.find((known) => known.value === system)?.short ?? system.slice(0, 4).toUpperCase();

/** The badge's words: short label, id, and " — title" when there is one. */
export function issueBadgeText(issue: LinkedIssue): string {
  const title = issue.title?.trim() ? ` — ${issue.title}` : "";
  return `${systemShortLabel(issue.system)} ${issue.id}${title}`;
}

export function readLinkedIssues(value: unknown): LinkedIssue[] {
  if (!Array.isArray(value)) return [];
  return value.flatMap((entry) => {
    if (!entry || typeof entry !== "object") return [];
    const fields = entry as Record<string, unknown>;
    if (typeof fields.system !== "string" || typeof fields.id !== "string") return [];
    const optional = (field: unknown) => (typeof field === "string" && field.trim() !== "" ? field : null);
    return [{ system: fields.system, id: fields.id, url: optional(fields.url), title: optional(fields.title) }];
  });
}
