// The base branch that tasks branch from: one line with the chosen branch and "Change", or the
// field with the repository's branches as suggestions and its error or hint below.
import { Button } from "../../ui/Button";
import { Combobox } from "../../ui/Combobox";
import { Icon } from "../../ui/Icon";
import styles from "./SettingUpView.module.css";

export interface BaseBranchSectionProps {
  text: string;
  branches: readonly string[];
  /** The field shows: the list is loaded and empty, or the builder pressed "Change". */
  editing: boolean;
  error: string | null;
  onEdit: (text: string) => void;
  onLeave: () => void;
  onChange: () => void;
}

export function BaseBranchSection({
  text,
  branches,
  editing,
  error,
  onEdit,
  onLeave,
  onChange,
}: BaseBranchSectionProps) {
  if (!editing)
    return (
      <p className={styles.branchLine}>
        <Icon name="branch" />
        <span>
          Tasks branch from <code className={styles.code}>{text === "" ? "…" : text}</code>
        </span>
        <Button variant="ghost" size="sm" onClick={onChange}>
          Change
        </Button>
      </p>
    );
  const messageId = "setup-branch-message";
  return (
    <div className={styles.branchField}>
      <label className={styles.label} htmlFor="setup-branch">
        Base branch
      </label>
      <Combobox
        id="setup-branch"
        value={text}
        suggestions={branches}
        placeholder="Search branches"
        describedBy={messageId}
        invalid={error !== null}
        onChange={onEdit}
        onSelect={onEdit}
        onBlur={onLeave}
      />
      {error !== null ? (
        <p id={messageId} className={styles.fieldError} role="alert">
          {error}
        </p>
      ) : (
        <p id={messageId} className={styles.hint}>
          Tasks build in a worktree branched from this. korvane syncs from and can merge into it.
        </p>
      )}
    </div>
  );
}
