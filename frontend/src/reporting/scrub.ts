// Removes user paths and overlong texts from what leaves the machine in crash reports.

export const SCRUBBED = "[scrubbed]";

export function isSensitive(text: string): boolean {
  return text.length > 500 || text.includes("/Users/") || text.includes("/home/") || text.includes("C:\\");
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

// A drive-letter path or a user-folder path, up to the next blank, quote,
// backtick, closing parenthesis, colon, semicolon or comma. The drive letter
// must stand alone, so "https://host/..." is not taken for a path.
const PATH_PATTERN = /(?:(?<![A-Za-z0-9])[A-Za-z]:[\\/]|\/Users\/|\/home\/)[^\s"'`):;,]*/g;

export function replacePaths(text: string): string {
  return text.replace(PATH_PATTERN, "<path>");
}
