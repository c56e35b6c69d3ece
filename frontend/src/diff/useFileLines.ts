// The lines of the files the viewer shows, asked once per file while it stays open;
// a file whose lines cannot be read simply offers no context to expand.
import { useEffect, useRef, useState } from "react";
import { getTaskFileLines } from "../commands/api/tasks";

export type FileLinesState = { status: "loading" } | { status: "ready"; lines: string[] } | { status: "error" };

export function useFileLines(taskId: string, path: string | null, includeWorkingTree: boolean): FileLinesState | null {
  const [byPath, setByPath] = useState<Readonly<Record<string, FileLinesState>>>({});
  const asked = useRef(new Set<string>());
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  useEffect(() => {
    if (path === null || asked.current.has(path)) return;
    asked.current.add(path);
    setByPath((known) => ({ ...known, [path]: { status: "loading" } }));
    const settle = (state: FileLinesState) => {
      if (mounted.current) setByPath((known) => ({ ...known, [path]: state }));
    };
    getTaskFileLines(taskId, path, includeWorkingTree).then(
      (answer) => {
        const lines = (answer as { lines?: unknown } | null)?.lines;
        settle(Array.isArray(lines) ? { status: "ready", lines: lines.map(String) } : { status: "error" });
      },
      () => settle({ status: "error" }),
    );
  }, [taskId, path, includeWorkingTree]);

  return path === null ? null : (byPath[path] ?? { status: "loading" });
}
