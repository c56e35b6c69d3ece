// Guarded access to the webview's local storage: a failing read gives the
// default, a failing write is ignored.

export function readSetting(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function writeSetting(key: string, value: string | null): void {
  try {
    if (value === null) window.localStorage.removeItem(key);
    else window.localStorage.setItem(key, value);
  } catch {
    // Storage full or forbidden: the setting simply does not survive.
  }
}

/** "true" is on, any other stored text off, nothing stored (or unreadable) the default. */
export function readFlag(key: string, fallback: boolean): boolean {
  const stored = readSetting(key);
  return stored === null ? fallback : stored === "true";
}
