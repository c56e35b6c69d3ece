// The project's file tree in the sidebar: folders load on first expansion, files
// open in a tab, and a requested path is revealed and focused. A long tree renders only
// the rows near the visible part of the sidebar.
import { useEffect, useMemo, useRef, useState } from "react";
import { listDirectory } from "../commands/api/backlog";
import { useAppStore } from "../stores/appStore";
import { DisclosureArrow } from "../ui/disclosure";
import { Icon } from "../ui/Icon";
import { WindowedRows } from "../ui/WindowedRows";
import type { ExplorerEntry } from "./explorerEntry";
import { treeRows, type TreeRow } from "./treeRows";
import styles from "./FileExplorer.module.css";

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
  // The path being revealed, kept rendered (and scrolled to) until its row has been focused.
  const [revealing, setRevealing] = useState<string | null>(null);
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

  // Opens each leading folder of a requested path, then hands the path to the watch below.
  useEffect(() => {
    if (!revealPath) return;
    let cancelled = false;
    setRevealing(null);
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
      setRevealing(revealPath);
    })();
    return () => {
      cancelled = true;
    };
  }, [revealPath]);

  // The row of the path being revealed is centred and focused once it is in the tree: at
  // once, or when a render adds it within the watch time. Clearing `revealPath` (done
  // above) must not end this watch, so it keys on the path handed over instead.
  useEffect(() => {
    const root = tree.current;
    if (!revealing || !root) return;
    const rowOf = () =>
      [...root.querySelectorAll<HTMLElement>("[data-path]")].find((row) => row.dataset.path === revealing) ?? null;
    const show = (row: HTMLElement) => {
      row.scrollIntoView?.({ block: "center" });
      row.focus();
      setRevealing(null);
    };
    const row = rowOf();
    if (row) return show(row);
    const observer = new MutationObserver(() => {
      const found = rowOf();
      if (!found) return;
      observer.disconnect();
      show(found);
    });
    observer.observe(root, { childList: true, subtree: true });
    const giveUp = setTimeout(() => {
      observer.disconnect();
      setRevealing(null);
    }, REVEAL_WATCH_MS);
    return () => {
      observer.disconnect();
      clearTimeout(giveUp);
    };
  }, [revealing]);

  const rows = useMemo(() => treeRows(roots, expanded, children, loading), [roots, expanded, children, loading]);
  const revealIndex = revealing === null ? -1 : rows.findIndex((row) => row.entry.path === revealing);

  const renderRow = ({ entry, level, position, siblings }: TreeRow) => {
    const open = expanded.has(entry.path);
    const indent = { paddingLeft: `calc(${level - 1} * var(--space-3) + var(--space-2))` };
    return (
      <button
        type="button"
        role="treeitem"
        className={styles.row}
        style={indent}
        data-path={entry.path}
        aria-level={level}
        aria-posinset={position}
        aria-setsize={siblings}
        aria-expanded={entry.isDir ? open : undefined}
        onClick={() => (entry.isDir ? toggle(entry) : openTab({ id: entry.path, title: entry.name, type: "file" }))}
      >
        {entry.isDir ? <DisclosureArrow open={open} /> : <span className={styles.spacer} />}
        <Icon name={entry.isDir ? (open ? "folder-open" : "folder") : "file"} size="sm" color="inherit" />
        <span className={styles.name}>{entry.name}</span>
      </button>
    );
  };

  return (
    <div ref={tree} data-recording-block="" role="tree" aria-label="File explorer">
      <WindowedRows
        className={styles.list}
        items={rows}
        rowKey={rowKey}
        renderRow={renderRow}
        revealIndex={revealIndex}
      />
    </div>
  );
}

const rowKey = (row: TreeRow) => row.entry.path;
