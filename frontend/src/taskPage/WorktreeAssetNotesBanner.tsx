// Tells the builder, on the task's page, which configured worktree assets were not simply copied
// into the task's worktree and why, so a missing or unprotected local file is never a surprise.
import { useState } from "react";
import { useTask } from "../tasks/useTask";
import { Button } from "../ui/Button";
import { Icon } from "../ui/Icon";
import { assetNotesTitle, worktreeAssetNotes } from "./worktreeAssetNotes";
import styles from "./banners.module.css";
import own from "./WorktreeAssetNotesBanner.module.css";

// Dismissed for the rest of the session, per worktree creation: a worktree made again speaks up again.
const dismissed = new Set<string>();

export function WorktreeAssetNotesBanner({ taskId }: { taskId: string }) {
  const { task } = useTask(taskId);
  const [, rerender] = useState(0);
  const found = worktreeAssetNotes(task?.events);
  if (!found) return null;
  const key = `${taskId}\u0000${found.createdAt}`;
  if (dismissed.has(key)) return null;
  const title = assetNotesTitle(found.notes);
  const warned = found.notes.some((note) => note.tone === "warning");
  return (
    <div
      className={`${styles.banner} ${own.placed}`}
      role="status"
      aria-label={title}
      data-testid="worktree-asset-notes"
    >
      <Icon name={warned ? "warning" : "info"} size="sm" color={warned ? "warning" : "info"} />
      <div className={styles.text}>
        <strong className={styles.title}>{title}</strong>
        <ul className={styles.list}>
          {found.notes.map((note, index) => (
            <li key={index} data-tone={note.tone}>
              {note.text}
            </li>
          ))}
        </ul>
        <span>The files copied into every worktree are listed in Settings, under Git sync.</span>
      </div>
      <Button
        variant="ghost"
        size="sm"
        aria-label="Dismiss the worktree asset notes"
        onClick={() => {
          dismissed.add(key);
          rerender((count) => count + 1);
        }}
      >
        Dismiss
      </Button>
    </div>
  );
}
