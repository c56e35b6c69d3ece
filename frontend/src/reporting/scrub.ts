// Removes user paths and overlong texts from what leaves the machine in crash reports:
// any absolute path (POSIX or drive letter), and the home and project folders even
// where they appear as a single segment.

export const SCRUBBED = "[scrubbed]";

// Folders known to be the builder's (home, open project), without trailing slashes.
const sensitiveRoots = new Set<string>();

export function registerSensitiveRoot(path: string | null | undefined): void {
  const root = (path ?? "").trim().replace(/\/+$/, "");
  if (root !== "") sensitiveRoots.add(root);
}

export function clearSensitiveRoots(): void {
  sensitiveRoots.clear();
}

// An absolute POSIX path of two or more segments that is not part of a URL or a
// relative path ("https://host/a/b", "a/b/c", "3/4").
const POSIX_PATH = /(?<![\w:/.~-])\/[^\s/"'`):;,]+\/[^\s"'`):;,]*/;
const DRIVE_PATH = /(?<![A-Za-z0-9])[A-Za-z]:[\\/]/;

const escapeRegExp = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");

function rootPattern(flags: string): RegExp | null {
  if (sensitiveRoots.size === 0) return null;
  const alternatives = [...sensitiveRoots].map(escapeRegExp).join("|");
  return new RegExp(`(?<![\\w/.-])(?:${alternatives})(?![\\w.-])[^\\s"'\`):;,]*`, flags);
}

export function isSensitive(text: string): boolean {
  if (text.length > 500 || text.includes("/Users/") || text.includes("/home/") || text.includes("C:\\")) return true;
  if (POSIX_PATH.test(text) || DRIVE_PATH.test(text)) return true;
  return rootPattern("")?.test(text) ?? false;
}

export function scrubText(text: string): string {
  return isSensitive(text) ? SCRUBBED : text;
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  if (typeof value !== "object" || value === null) return false;
  const proto = Object.getPrototypeOf(value);
  return proto === Object.prototype || proto === null;
}

export function scrubValue(value: unknown): unknown {
  if (typeof value === "string") return scrubText(value);
  if (Array.isArray(value)) return value.map(scrubValue);
  if (isPlainObject(value)) {
    const out: Record<string, unknown> = {};
    for (const [key, inner] of Object.entries(value)) out[key] = scrubValue(inner);
    return out;
  }
  return value;
}

// A drive-letter path or an absolute POSIX path, up to the next blank, quote,
// backtick, closing parenthesis, colon, semicolon or comma. The drive letter
// must stand alone, so "https://host/..." is not taken for a path.
const PATH_PATTERN = new RegExp(`${DRIVE_PATH.source}[^\\s"'\`):;,]*|${POSIX_PATH.source}`, "g");

export function replacePaths(text: string): string {
  const roots = rootPattern("g");
  const withoutPaths = text.replace(PATH_PATTERN, "<path>");
  return roots ? withoutPaths.replace(roots, "<path>") : withoutPaths;
}
