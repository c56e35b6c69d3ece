// What the main area shows with no active tab: the logo mark, a prompt and the shortcut hints.
import { NEW_TASK_DIALOG_BUILT } from "../surfaces/builtSurfaces";
import { isMacPlatform, SHORTCUTS } from "../shortcuts/shortcuts";
import { KeyCaps } from "../shortcuts/KeyCaps";
import styles from "./MainArea.module.css";

const HINT_IDS = ["new-session", "quick-open", "show-shortcuts"] as const;

function LogoMark() {
  return (
    <svg className={styles.logo} width="64" height="64" viewBox="0 0 64 64" aria-hidden="true">
      <text x="14" y="43" className={styles.logoLetter} fontSize="34" fontWeight="600" letterSpacing="-1">
        K
      </text>
      <polyline
        points="40,24 50,32 40,40"
        className={styles.logoArrow}
        fill="none"
        strokeWidth="3"
        strokeLinecap="round"
        strokeLinejoin="round"
      />
    </svg>
  );
}

export function WelcomeState() {
  const mac = isMacPlatform();
  const hints = HINT_IDS.map((id) => SHORTCUTS.find((shortcut) => shortcut.id === id)).filter(
    (shortcut) => shortcut !== undefined,
  );
  return (
    <div className={styles.welcome} data-testid="welcome-state">
      <LogoMark />
      <h1 className={styles.lead}>Select a task to get started</h1>
      {NEW_TASK_DIALOG_BUILT ? <p className={styles.sub}>or create a new one</p> : null}
      {hints.length > 0 ? (
        <ul className={styles.hints}>
          {hints.map((shortcut) => (
            <li key={shortcut.id} className={styles.hint}>
              <span>{shortcut.label}</span>
              <KeyCaps display={shortcut.display} mac={mac} className={styles.caps} capClassName={styles.cap} />
            </li>
          ))}
        </ul>
      ) : null}
    </div>
  );
}
