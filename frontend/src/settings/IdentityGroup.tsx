// The builder's GitHub handle: where it was found, and a field to set it by hand.
import { useEffect, useRef, useState } from "react";
import { setGithubHandle } from "../commands/api/sync";
import { displayError } from "../commands/errors";
import { useIdentityStore } from "../stores/identityStore";
import { addToast } from "../stores/toastStore";
import { Button } from "../ui/Button";
import { shownText } from "../ui/fieldValue";
import { Spinner } from "../ui/Spinner";
import { typingSettled } from "../ui/typingSettled";
import { handleProblem, handleSourceLabel, isValidGithubHandle } from "./githubHandle";
import { HandleAvatar } from "./HandleAvatar";
import styles from "./settings.module.css";

export function IdentityGroup() {
  const githubHandle = useIdentityStore((s) => s.githubHandle);
  const loaded = useIdentityStore((s) => s.githubLoaded);
  const [typed, setTyped] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const field = useRef<HTMLInputElement>(null);
  const pressed = useRef(false);

  useEffect(() => {
    void useIdentityStore.getState().loadGithubHandle();
  }, []);

  const stored = githubHandle?.handle ?? "";
  const value = typed ?? stored;
  const trimmed = value.trim();
  const problem = handleProblem(value, typed !== null);
  const canSave = isValidGithubHandle(trimmed) && trimmed !== stored && !saving;

  const save = async () => {
    if (!canSave || pressed.current) return;
    pressed.current = true;
    try {
      // What the field holds once every key typed before the press has landed, not this render's copy.
      const arriving = typingSettled();
      if (arriving) await arriving;
      const handle = shownText(field, value).trim();
      if (!isValidGithubHandle(handle) || handle === stored) return;
      setSaving(true);
      await setGithubHandle(handle);
      addToast("GitHub handle saved", "success");
      setTyped(null);
      await useIdentityStore.getState().loadGithubHandle();
    } catch (error) {
      addToast(displayError(error), "error");
    } finally {
      pressed.current = false;
      setSaving(false);
    }
  };

  return (
    <section className={styles.group} aria-labelledby="settings-identity-title">
      <h3 id="settings-identity-title" className={styles.groupTitle}>
        Identity
      </h3>
      <div className={styles.identity}>
        <HandleAvatar handle={githubHandle?.handle ?? null} size="md" />
        <div className={styles.fieldRow} style={{ flex: 1 }}>
          <input
            className={styles.input}
            type="text"
            ref={field}
            aria-label="GitHub handle"
            placeholder="your-github-handle"
            value={value}
            spellCheck={false}
            autoComplete="off"
            aria-invalid={problem ? true : undefined}
            aria-describedby={problem ? "settings-handle-problem" : undefined}
            onChange={(event) => setTyped(event.target.value)}
            onKeyDown={(event) => {
              if (event.key !== "Enter") return;
              event.preventDefault();
              void save();
            }}
          />
          <Button variant="secondary" disabled={!canSave} onClick={() => void save()}>
            Save
          </Button>
        </div>
      </div>
      {problem ? (
        <p id="settings-handle-problem" role="alert" className={styles.alert}>
          {problem}
        </p>
      ) : null}
      <HandleStatus loaded={loaded} source={githubHandle ? githubHandle.source : null} />
      {loaded ? (
        <p className={styles.note}>
          This is your display identity — a handle and avatar label your work. They do not grant permission to publish;
          that is checked separately under Sync, Tooling readiness.
        </p>
      ) : null}
    </section>
  );
}

function HandleStatus({ loaded, source }: { loaded: boolean; source: string | null }) {
  // Until the first answer the handle counts as loading, so nothing says "none" too early.
  if (!loaded) {
    return (
      <p className={styles.status}>
        <Spinner size="sm" />
        Checking your GitHub identity...
      </p>
    );
  }
  if (source !== null) {
    return (
      <p className={styles.status}>
        <span>
          Detected from <code className={styles.code}>{handleSourceLabel(source)}</code>
        </span>
      </p>
    );
  }
  return (
    <div className={styles.status} style={{ flexDirection: "column", alignItems: "flex-start" }}>
      <span>No GitHub handle detected. To set one, either:</span>
      <ul className={styles.list}>
        <li>type your GitHub username above and Save, or</li>
        <li>
          sign in to the GitHub CLI (<code className={styles.code}>gh auth login</code>), then reopen this
        </li>
      </ul>
    </div>
  );
}
