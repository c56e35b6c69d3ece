// The command that starts the project, saved when the builder leaves the field or presses Enter,
// or when the settings close with an edit still in the field.
import { useEffect, useRef, useState } from "react";
import { RUN_COMMAND_PLACEHOLDER } from "../stagePanes/runTerminal/runCommand";
import { runCommandOf, type ConfigRecord } from "./configFieldMerges";
import styles from "./settings.module.css";

export interface RunCommandGroupProps {
  config: ConfigRecord | null;
  disabled: boolean;
  onSave: (text: string) => void;
}

export function RunCommandGroup({ config, disabled, onSave }: RunCommandGroupProps) {
  const current = runCommandOf(config);
  const [draft, setDraftState] = useState<string | null>(null);
  // The edit not yet saved, known at once: a blur and the unmount in one go must save it once.
  const unsaved = useRef<string | null>(null);
  const setDraft = (text: string | null) => {
    unsaved.current = text;
    setDraftState(text);
  };

  const commit = () => {
    const text = unsaved.current;
    if (text === null) return;
    setDraft(null);
    if (text.trim() !== current.trim()) onSave(text);
  };

  // Closing the settings (Escape, the close button) unmounts the field without a blur.
  const commitOnLeave = useRef(commit);
  commitOnLeave.current = commit;
  useEffect(() => () => commitOnLeave.current(), []);

  return (
    <section className={styles.group} aria-labelledby="settings-run-title">
      <h3 id="settings-run-title" className={styles.groupTitle}>
        Run command
      </h3>
      <input
        id="run-command-input"
        className={`${styles.input} ${styles.mono}`}
        type="text"
        aria-label="Run command"
        aria-describedby="run-command-help"
        placeholder={RUN_COMMAND_PLACEHOLDER}
        spellCheck={false}
        autoComplete="off"
        disabled={disabled}
        value={draft ?? current}
        onChange={(event) => setDraft(event.target.value)}
        onBlur={commit}
        onKeyDown={(event) => {
          if (event.key !== "Enter") return;
          event.preventDefault();
          commit();
        }}
      />
      <p id="run-command-help" className={styles.note}>
        The command korvane runs to start this project. Detected during setup; edit it anytime. You can chain multiple
        commands, for example <code className={styles.code}>{"pnpm install && pnpm dev"}</code>.
      </p>
    </section>
  );
}
