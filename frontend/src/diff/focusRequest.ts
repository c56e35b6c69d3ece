// Finds the file a request to show "file, line" means, when the asker knows only part of its path.

export interface DiffFocusRequest {
  file: string;
  line: number | null;
  /** A new counter asks again for the same place. */
  counter: number;
}

export function findRequestedFile(paths: readonly string[], requested: string): number {
  const exact = paths.indexOf(requested);
  if (exact >= 0) return exact;
  const bySegment = paths.findIndex((path) => path.endsWith(`/${requested}`) || requested.endsWith(`/${path}`));
  if (bySegment >= 0) return bySegment;
  return paths.findIndex((path) => path.endsWith(requested));
}
