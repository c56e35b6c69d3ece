// The active task's worktree branch; a click copies the worktree's path.
import { useEffect, useRef, useState } from "react";
import { copyToClipboard } from "../notices/copyToClipboard";
import { Icon } from "../ui/Icon";
import styles from "./StatusBar.module.css";

export const COPY_FLASH_MS = 700;

export function worktreeBadgeTitle(taskId: string, base: string): string {
  return `This task runs in \`feature/${taskId}\`, an isolated git worktree branched from \`${base}\`. korvane merges it back into \`${base}\` when the task ships. Click the icon to copy the path.`;
}

export function WorktreeBadge({ taskId, base, worktreePath }: { taskId: string; base: string; worktreePath: string }) {
  const [flash, setFlash] = useState<"copied" | "failed" | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(
    () => () => {
      if (timer.current !== null) clearTimeout(timer.current);
    },
    [],
  );

  const copy = async () => {
    const copied = await copyToClipboard(worktreePath, "Path copied");
    if (timer.current !== null) clearTimeout(timer.current);
    setFlash(copied ? "copied" : "failed");
    timer.current = setTimeout(() => {
      timer.current = null;
      setFlash(null);
    }, COPY_FLASH_MS);
  };

  // Named by the branch it shows, so that speaking the visible words finds it; the title explains.
  const title = worktreeBadgeTitle(taskId, base);
  return (
    <button
      type="button"
      className={`${styles.segment} ${styles.interactive} ${styles.worktree}`}
      data-flash={flash ?? undefined}
      title={title}
      onClick={copy}
    >
      {flash === "copied" ? (
        <Icon name="check" size="sm" color="inherit" className={styles.copyPop} />
      ) : (
        <span aria-hidden="true">⎇</span>
      )}
      <span className={`${styles.truncate} ${styles.mono}`}>{`feature/${taskId} → ${base}`}</span>
    </button>
  );
}
