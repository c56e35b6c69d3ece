// The files copied into every task worktree: a list edited in place, one row at a time. A path
// added or changed here is looked up, and marked when the repository does not have it yet.
import { useEffect, useRef, useState } from "react";
import { pathExists } from "../../commands/api/backlog";
import { Icon } from "../../ui/Icon";
import { assetPathError } from "./assetPaths";
import styles from "./GitSyncSection.module.css";

interface Editing {
  row: "new" | number;
  draft: string;
  error: string | null;
}

export interface WorktreeAssetEditorProps {
  paths: readonly string[];
  disabled: boolean;
  onChange: (paths: string[]) => void;
}

export function WorktreeAssetEditor({ paths, disabled, onChange }: WorktreeAssetEditorProps) {
  const [editing, setEditingState] = useState<Editing | null>(null);
  // Read by the field's handlers: a blur that follows Escape must see the editing already ended.
  const latest = useRef<Editing | null>(null);
  const setEditing = (next: Editing | null) => {
    latest.current = next;
    setEditingState(next);
  };
  const [missing, setMissing] = useState<Record<string, "missing">>({});
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const check = (path: string) => {
    pathExists(path).then(
      (answer) => {
        if (!mounted.current) return;
        const exists = (answer as unknown as { exists?: unknown } | null)?.exists !== false;
        setMissing((marks) => {
          const next = { ...marks };
          if (exists) delete next[path];
          else next[path] = "missing";
          return next;
        });
      },
      // A lookup that fails says nothing against the path.
      () => {},
    );
  };

  const commit = () => {
    const editing = latest.current;
    if (!editing) return;
    const path = editing.draft.trim();
    const error = assetPathError(path);
    if (error) {
      setEditing({ ...editing, error });
      return;
    }
    setEditing(null);
    if (path === "") return;
    if (editing.row === "new") {
      if (paths.includes(path)) return;
      onChange([...paths, path]);
      check(path);
      return;
    }
    const index = editing.row;
    if (paths[index] === path || paths.some((other, at) => at !== index && other === path)) return;
    onChange(paths.map((other, at) => (at === index ? path : other)));
    check(path);
  };

  const field = (
    <input
      className={styles.assetInput}
      autoFocus
      placeholder="path/relative/to/repo-root"
      aria-label="Worktree asset path"
      aria-invalid={editing?.error ? true : undefined}
      value={editing?.draft ?? ""}
      disabled={disabled}
      onChange={(event) => latest.current && setEditing({ ...latest.current, draft: event.target.value, error: null })}
      onBlur={commit}
      onKeyDown={(event) => {
        if (event.key === "Escape") {
          // The field's own Escape must not also close the overlay or dialog around it.
          event.preventDefault();
          event.stopPropagation();
          setEditing(null);
        } else if (event.key === "Enter") {
          event.preventDefault();
          commit();
        }
      }}
    />
  );
  const fieldError = editing?.error ? (
    <p className={styles.error} role="alert">
      {editing.error}
    </p>
  ) : null;

  const anyMissing = paths.some((path) => missing[path] === "missing");
  return (
    <div className={styles.assets}>
      <p className={styles.help}>Local-only files copied into each worktree so it can be run and tested.</p>
      {paths.length > 0 || editing?.row === "new" ? (
        <ul className={styles.assetRows} aria-label="Worktree assets">
          {paths.map((path, index) => (
            <li key={path} className={styles.assetRow}>
              {editing?.row === index ? (
                <div className={styles.assetEdit}>
                  {field}
                  {fieldError}
                </div>
              ) : (
                <>
                  <button
                    type="button"
                    className={styles.assetPath}
                    disabled={disabled}
                    onClick={() => setEditing({ row: index, draft: path, error: null })}
                  >
                    {path}
                  </button>
                  {missing[path] === "missing" ? (
                    <span className={styles.missingMark} aria-hidden="true">
                      *
                    </span>
                  ) : null}
                  <button
                    type="button"
                    className={styles.iconButton}
                    aria-label={`Remove ${path}`}
                    disabled={disabled}
                    onClick={() => onChange(paths.filter((_, at) => at !== index))}
                  >
                    <Icon name="close" size="sm" color="inherit" />
                  </button>
                </>
              )}
            </li>
          ))}
          {editing?.row === "new" ? (
            <li className={styles.assetRow}>
              <div className={styles.assetEdit}>
                {field}
                {fieldError}
              </div>
            </li>
          ) : null}
        </ul>
      ) : (
        <p className={styles.help}>
          No files configured yet. New worktrees start clean. A gitignored <code>.env</code> at the project root is
          still carried over automatically if one exists.
        </p>
      )}
      {anyMissing ? (
        <p className={styles.footnote}>* Not found yet — copied if it exists when a worktree is created.</p>
      ) : null}
      {editing?.row === "new" ? null : (
        <button
          type="button"
          className={styles.addButton}
          disabled={disabled}
          onClick={() => setEditing({ row: "new", draft: "", error: null })}
        >
          <Icon name="add" size="sm" color="inherit" />
          Add file or folder
        </button>
      )}
      <p className={styles.warningNote}>
        These files and folders are copied into each worktree so you can run and test there. They are never committed —
        your <code>.gitignore</code> keeps them out of version control — and they are deleted when the task is completed
        or deleted.
      </p>
    </div>
  );
}
