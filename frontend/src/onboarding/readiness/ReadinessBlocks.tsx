// The readiness panel's blocks, one for each thing that keeps the set-up waiting, each with the
// way out of it.
import type { ReactNode } from "react";
import { Button } from "../../ui/Button";
import { Icon } from "../../ui/Icon";
import type {
  EnvironmentBlock,
  NotInstalledBlock,
  NotSignedInBlock,
  RecheckButton,
  VersionTooOldBlock,
} from "./readinessPanelModel";
import styles from "./ReadinessGate.module.css";

function Block({ kind, title, children }: { kind: string; title: string; children: ReactNode }) {
  return (
    <div className={styles.block} data-block={kind}>
      <p className={styles.blockTitle}>
        <Icon name="warning" size="sm" color="warning" />
        {title}
      </p>
      {children}
    </div>
  );
}

function Recheck({ button, onPress }: { button: RecheckButton; onPress: () => void }) {
  return (
    <Button variant="secondary" disabled={button.disabled} onClick={onPress}>
      {button.label}
    </Button>
  );
}

function Failure({ text }: { text: string | null }) {
  if (text === null) return null;
  return (
    <p className={styles.error} role="alert">
      {text}
    </p>
  );
}

export function NotInstalled({ block, onInstall }: { block: NotInstalledBlock; onInstall: () => void }) {
  return (
    <Block kind="not_installed" title="Claude Code not installed">
      <div className={styles.actions}>
        <Button loading={block.installing} onClick={onInstall}>
          {block.installLabel}
        </Button>
      </div>
      <Failure text={block.error} />
    </Block>
  );
}

export function NotSignedIn({
  block,
  onSignIn,
  onRecheck,
}: {
  block: NotSignedInBlock;
  onSignIn: () => void;
  onRecheck: () => void;
}) {
  return (
    <Block kind="not_signed_in" title="Installed, not signed in">
      <div className={styles.actions}>
        <Button onClick={onSignIn}>{block.signinLabel}</Button>
        {block.recheck ? <Recheck button={block.recheck} onPress={onRecheck} /> : null}
      </div>
      {block.showTerminalHint ? (
        <p className={styles.hint}>Complete sign-in in the Terminal window we opened, then come back and re-check.</p>
      ) : null}
      <Failure text={block.error} />
    </Block>
  );
}

export function EnvironmentError({ block, onRecheck }: { block: EnvironmentBlock; onRecheck: () => void }) {
  return (
    <Block kind="environment_error" title={block.label}>
      <p className={styles.hint}>{block.hint}</p>
      {block.detail ? <p className={styles.detail}>{block.detail}</p> : null}
      <div className={styles.actions}>
        <Recheck button={block.recheck} onPress={onRecheck} />
      </div>
    </Block>
  );
}

export function VersionTooOld({ block, onRecheck }: { block: VersionTooOldBlock; onRecheck: () => void }) {
  return (
    <Block kind="version_too_old" title="Installed, but version needs updating">
      <p className={styles.hint}>
        {"Installed: "}
        <span className={styles.version}>{block.installed}</span>
        {". korvane needs "}
        <span className={styles.version}>{block.minimum}</span>
        {" or newer. Update Claude Code by running "}
        <code className={styles.code}>claude update</code>
        {" in your terminal, then re-check."}
      </p>
      <div className={styles.actions}>
        <Recheck button={block.recheck} onPress={onRecheck} />
      </div>
    </Block>
  );
}
