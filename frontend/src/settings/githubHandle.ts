// What a GitHub handle may look like, and how the identity group names where one came from.

export const HANDLE_SPACES_MESSAGE =
  "GitHub usernames can't contain spaces — yours is one word, like gandalf-the-grey.";
export const HANDLE_CHARACTERS_MESSAGE = "Use only letters, numbers, and single hyphens.";

const MAX_HANDLE_LENGTH = 39;
const HANDLE_SHAPE = /^[A-Za-z0-9]+(?:-[A-Za-z0-9]+)*$/;

/** 1 to 39 letters and digits, with single hyphens only between two of them. */
export function isValidGithubHandle(text: string): boolean {
  return text.length >= 1 && text.length <= MAX_HANDLE_LENGTH && HANDLE_SHAPE.test(text);
}

/** The alert for a typed handle, or null when there is nothing to say (untouched, empty or valid). */
export function handleProblem(typed: string, edited: boolean): string | null {
  const trimmed = typed.trim();
  if (!edited || trimmed === "" || isValidGithubHandle(trimmed)) return null;
  return /\s/.test(trimmed) ? HANDLE_SPACES_MESSAGE : HANDLE_CHARACTERS_MESSAGE;
}

const SOURCE_LABELS: Record<string, string> = {
  config: "set in korvane config",
  "gh-api": "GitHub CLI (gh)",
  "git-user-name": "git config user.name",
  "git-user-email": "git config user.email",
};

export const handleSourceLabel = (source: string | null | undefined): string =>
  SOURCE_LABELS[source ?? ""] ?? "not detected";

/** The public picture GitHub serves for a handle. */
export const githubAvatarUrl = (handle: string, size: "sm" | "md"): string =>
  `https://github.com/${encodeURIComponent(handle)}.png?size=${size === "md" ? 256 : 128}`;
