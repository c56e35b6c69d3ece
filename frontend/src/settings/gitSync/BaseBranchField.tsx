// The base branch: a field with the repository's branches as suggestions that commits only a
// branch the repository has (when its branches could be read) and never an empty one. An edit
// still in the field when the settings close is committed then, or its refusal toasted.
import { useEffect, useRef, useState } from "react";
import { addToast } from "../../stores/toastStore";
import { useRepoBranches } from "../../sync/branches/useRepoBranches";
import { Combobox } from "../../ui/Combobox";
import styles from "./GitSyncSection.module.css";

export const EMPTY_BRANCH_ERROR = "Pick an existing branch — the starting branch cannot be empty.";
export const unknownBranchError = (branch: string) =>
  `"${branch}" is not a branch in this repo. Pick an existing branch.`;

export interface BaseBranchFieldProps {
  configured: string | undefined;
  disabled: boolean;
  onCommit: (branch: string) => void;
}

export function BaseBranchField({ configured, disabled, onCommit }: BaseBranchFieldProps) {
  const branches = useRepoBranches();
  const [edit, setEditState] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  // The edit not yet committed, known at once: a blur and the unmount in one go commit it once.
  const uncommitted = useRef<string | null>(null);
  const setEdit = (text: string | null) => {
    uncommitted.current = text;
    setEditState(text);
  };

  const problemOf = (trimmed: string): string | null => {
    if (trimmed === "") return EMPTY_BRANCH_ERROR;
    if (branches.loaded && branches.list.length > 0 && !branches.list.includes(trimmed))
      return unknownBranchError(trimmed);
    return null;
  };

  const commit = (text: string | null) => {
    if (text === null) return;
    const trimmed = text.trim();
    const problem = problemOf(trimmed);
    if (problem !== null) {
      setError(problem);
      return;
    }
    setError(null);
    if (trimmed !== (configured ?? "").trim()) onCommit(trimmed);
    setEdit(null);
  };

  // Closing the settings unmounts the field without a blur; the field's alert goes with it,
  // so a refused edit is told in a toast.
  const commitOnLeave = useRef(() => {});
  commitOnLeave.current = () => {
    const text = uncommitted.current;
    if (text === null) return;
    uncommitted.current = null;
    const trimmed = text.trim();
    const problem = problemOf(trimmed);
    if (problem !== null) addToast(`Base branch not saved. ${problem}`, "error");
    else if (trimmed !== (configured ?? "").trim()) onCommit(trimmed);
  };
  useEffect(() => () => commitOnLeave.current(), []);

  const shown = edit ?? configured ?? branches.head ?? "";
  return (
    <div className={styles.field}>
      <Combobox
        id="base-branch-input"
        label="Base branch"
        placeholder="main"
        value={shown}
        suggestions={branches.list}
        disabled={disabled}
        invalid={error !== null}
        describedBy={error ? "base-branch-help base-branch-error" : "base-branch-help"}
        onChange={(text) => {
          setEdit(text);
          setError(null);
        }}
        onSelect={(text) => {
          setEdit(text);
          setError(null);
          commit(text);
        }}
        onBlur={() => commit(uncommitted.current)}
        onKeyDown={(event) => {
          if (event.key === "Enter") {
            event.preventDefault();
            commit(uncommitted.current);
          }
        }}
      />
      <p id="base-branch-help" className={styles.help}>
        Branch korvane syncs each task&apos;s working copy from and merges into. Pick an existing branch in this repo.
      </p>
      {error ? (
        <p id="base-branch-error" className={styles.error} role="alert">
          {error}
        </p>
      ) : null}
    </div>
  );
}
