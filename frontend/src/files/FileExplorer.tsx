// The project's file tree in the sidebar: folders load on first expansion, files
// open in a tab, and a requested path is revealed and focused.
import { useEffect, useRef, useState } from "react";
import { listDirectory } from "../commands/api/backlog";
import { useAppStore } from "../stores/appStore";
import { DisclosureArrow } from "../ui/disclosure";
import { Icon } from "../ui/Icon";
import styles from "./FileExplorer.module.css";

export interface ExplorerEntry {
  name: string;
  path: string;
  isDir: boolean;
}

export const REVEAL_WATCH_MS = 2_000;

const asEntries = (value: unknown): ExplorerEntry[] => (Array.isArray(value) ? (value as ExplorerEntry[]) : []);

/** "a", "a/b", … up to the whole path. */
export const leadingPaths = (path: string): string[] => {
  const parts = path.split("/").filter(Boolean);
  return parts.map((_, i) => parts.slice(0, i + 1).join("/"));
};

export function FileExplorer() {
  const [roots, setRoots] = useState<ExplorerEntry[]>([]);
  const [expanded, setExpanded] = useState<Set<string>>(() => new Set());
  const [children, setChildren] = useState<Map<string, ExplorerEntry[]>>(() => new Map());
  const [loading, setLoading] = useState<Set<string>>(() => new Set());
  const loaded = useRef(new Map<string, ExplorerEntry[]>());
  const tree = useRef<HTMLDivElement>(null);
  const revealPath = useAppStore((s) => s.revealPath);
  const openTab = useAppStore((s) => s.openTab);

  useEffect(() => {
    let live = true;
    listDirectory("").then(
      (entries) => live && setRoots(asEntries(entries)),
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);

  const load = async (path: string): Promise<void> => {
    if (loaded.current.has(path)) return;
    setLoading((set) => new Set(set).add(path));
    try {
      const entries = asEntries(await listDirectory(path));
      loaded.current.set(path, entries);
      setChildren(new Map(loaded.current));
    } finally {
      setLoading((set) => {
        const next = new Set(set);
        next.delete(path);
        return next;
      });
    }
  };

  const toggle = (entry: ExplorerEntry) => {
    if (expanded.has(entry.path)) {
      setExpanded((set) => {
        const next = new Set(set);
        next.delete(entry.path);
        return next;
      });
      return;
    }
    setExpanded((set) => new Set(set).add(entry.path));
    load(entry.path).catch(() => {});
  };

  useEffect(() => {
    if (!revealPath) return;
    let cancelled = false;
    let observer: MutationObserver | null = null;
    let giveUp: ReturnType<typeof setTimeout> | null = null;
    const rowOf = () => [...(tree.current?.querySelectorAll<HTMLElement>("[data-path]") ?? [])].find((row) => row.dataset.path === revealPath) ?? null;
    const show = (row: HTMLElement) => {
      row.scrollIntoView?.({ block: "center" });
      row.focus();
    };
    (async () => {
      for (const path of leadingPaths(revealPath)) {
        try {
          await load(path);
        } catch {
          break;
        }
        if (cancelled) return;
        setExpanded((set) => new Set(set).add(path));
      }
      if (cancelled) return;
      useAppStore.getState().clearRevealPath();
      const row = rowOf();
      if (row) return show(row);
      observer = new MutationObserver(() => {
        const found = rowOf();
        if (!found) return;
        observer?.disconnect();
        show(found);
      });
      if (tree.current) observer.observe(tree.current, { childList: true, subtree: true });
      giveUp = setTimeout(() => observer?.disconnect(), REVEAL_WATCH_MS);
    })();
    return () => {
      cancelled = true;
      observer?.disconnect();
      if (giveUp !== null) clearTimeout(giveUp);
    };
  }, [revealPath]);

  const rows = (entries: ExplorerEntry[], depth: number) =>
    entries.map((entry) => {
      const open = expanded.has(entry.path);
      const kids = children.get(entry.path);
      const indent = { paddingLeft: `calc(${depth} * var(--space-3) + var(--space-2))` };
      return (
        <li key={entry.path} role="none">
          <button
            type="button"
            role="treeitem"
            className={styles.row}
            style={indent}
            data-path={entry.path}
            aria-expanded={entry.isDir ? open : undefined}
            onClick={() => (entry.isDir ? toggle(entry) : openTab({ id: entry.path, title: entry.name, type: "file" }))}
          >
            {entry.isDir ? <DisclosureArrow open={open} /> : <span className={styles.spacer} />}
            <Icon name={entry.isDir ? (open ? "folder-open" : "folder") : "file"} size="sm" color="inherit" />
            <span className={styles.name}>{entry.name}</span>
          </button>
          {entry.isDir && open && kids && !loading.has(entry.path) ? (
            <ul role="group" className={styles.list}>
              {rows(kids, depth + 1)}
            </ul>
          ) : null}
        </li>
      );
    });

  return (
    <div ref={tree} className={styles.explorer} data-recording-block="">
      <ul role="tree" aria-label="File explorer" className={styles.list}>
        {rows(roots, 0)}
      </ul>
    </div>
  );
}
