// The keyboard-shortcut help, grouped, with keys as caps for this platform.
import { isMacPlatform, SHORTCUTS, type ShortcutGroup } from "./shortcuts";
import { useAppStore } from "../stores/appStore";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { KeyCaps } from "./KeyCaps";
import styles from "./ShortcutHelpDialog.module.css";

const GROUPS: ShortcutGroup[] = ["Global", "Tabs", "Navigation"];

export function ShortcutHelpDialog() {
  const open = useAppStore((s) => s.shortcutsModalOpen);
  const setOpen = useAppStore((s) => s.setShortcutsModalOpen);
  const mac = isMacPlatform();
  return (
    // The Close button is the dialog's one control: Tab and Shift+Tab stay on it (the dialog keeps them within).
    <Dialog
      open={open}
      onClose={() => setOpen(false)}
      label="Keyboard shortcuts"
      footer={
        <Button variant="secondary" onClick={() => setOpen(false)}>
          Close
        </Button>
      }
    >
      <h2 className={styles.title}>Keyboard shortcuts</h2>
      {GROUPS.map((group) => {
        const rows = SHORTCUTS.filter((s) => s.group === group && !s.hiddenFromHelp);
        if (rows.length === 0) return null;
        return (
          <section key={group} className={styles.group} aria-label={group}>
            <h3 className={styles.groupTitle}>{group}</h3>
            <ul className={styles.rows}>
              {rows.map((shortcut) => (
                <li key={shortcut.id} className={styles.row}>
                  <span>{shortcut.label}</span>
                  <KeyCaps display={shortcut.display} mac={mac} className={styles.keys} capClassName={styles.cap} />
                </li>
              ))}
            </ul>
          </section>
        );
      })}
      <p className={styles.note}>
        In an agent&apos;s terminal, press Escape and then Tab or Shift+Tab to move focus out of it; F6 works from it
        too.
      </p>
    </Dialog>
  );
}
