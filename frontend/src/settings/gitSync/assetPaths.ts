// Checks on a worktree asset path typed by the builder: it must stay inside the repository.

/** The error for a path that reaches outside the repository root, else null. */
export function assetPathError(path: string): string | null {
  // A backslash leads or separates just as a slash does where the project lives on Windows.
  if (/^[\\/]/.test(path)) return 'Enter a path relative to the repo root (no leading "/").';
  if (path.split(/[\\/]/).some((segment) => segment === "..")) return 'Path cannot contain "..".';
  return null;
}
