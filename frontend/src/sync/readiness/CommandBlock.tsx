// A shell command to copy: a prompt that assistive technology skips, the command and a copy button.
import { useEffect, useRef, useState } from "react";
import { copyToClipboard } from "../../notices/copyToClipboard";
import { Icon } from "../../ui/Icon";
import styles from "./CollaborationSetupDialog.module.css";

export const COPIED_MARK_MS = 1500;

export function CommandBlock({ command }: { command: string }) {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);

  const copy = async () => {
    if (!(await copyToClipboard(command, "Command copied"))) return;
    setCopied(true);
    clearTimeout(timer.current);
    timer.current = setTimeout(() => setCopied(false), COPIED_MARK_MS);
  };

  return (
    <div className={styles.command}>
      <code className={styles.commandText}>
        <span className={styles.prompt} aria-hidden="true">
          ${" "}
        </span>
        {command}
      </code>
      <button
        type="button"
        className={styles.copy}
        aria-label="Copy command"
        data-copied={copied ? "true" : undefined}
        onClick={() => void copy()}
      >
        <Icon name={copied ? "check" : "copy"} size="sm" color={copied ? "active" : "default"} />
      </button>
    </div>
  );
}
