// The dialog that asks once whether the agent CLI may run korvane's own tools without asking in
// every session; the root opens it when the back end says the question was never asked.
import { useEffect, useRef, useState } from "react";
import { declineMcpConsent, grantMcpConsent } from "../commands/api/project";
import { errorText } from "../commands/errors";
import { recordBreadcrumb } from "../reporting/crash";
import { addToast } from "../stores/toastStore";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import styles from "./OnboardingDialogs.module.css";

export const MCP_CONSENT_LABEL = "Allow korvane to run its own tools";
/** Where the consent writes: the agent CLI's per-user settings. */
export const CLAUDE_USER_SETTINGS = "~/.claude/settings.json";
const FOCUS_DELAY_MS = 50;

export interface McpConsentStatus {
  status?: unknown;
  claudeCodeDetected?: unknown;
  settingsWritable?: unknown;
}

/** The question is asked only of an agent CLI that is there and whose settings korvane can write. */
export const consentToBeAsked = (answer: McpConsentStatus | null | undefined): boolean =>
  answer?.status === "not-asked" && answer.claudeCodeDetected === true && answer.settingsWritable === true;

/** The product's name as a mark: the prompt character is not read out. */
function BrandMark() {
  return (
    <span className={styles.brand}>
      korvane<span aria-hidden="true">&gt;</span>
    </span>
  );
}

export interface McpConsentDialogProps {
  open: boolean;
  onClose: () => void;
}

export function McpConsentDialog({ open, onClose }: McpConsentDialogProps) {
  if (!open) return null;
  return <OpenConsentDialog onClose={onClose} />;
}

function OpenConsentDialog({ onClose }: { onClose: () => void }) {
  const [busy, setBusy] = useState<"allow" | "decline" | null>(null);
  const running = useRef(false);
  const allow = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    recordBreadcrumb("onboarding", "mcp consent shown", { step: "mcp_consent" });
    const timer = setTimeout(() => allow.current?.focus(), FOCUS_DELAY_MS);
    return () => clearTimeout(timer);
  }, []);

  const act = async (which: "allow" | "decline") => {
    if (running.current) return;
    running.current = true;
    setBusy(which);
    try {
      if (which === "allow") {
        await grantMcpConsent();
        recordBreadcrumb("onboarding", "mcp consent granted", { step: "mcp_consent" });
        addToast("MCP permission granted", "success");
      } else {
        await declineMcpConsent();
        recordBreadcrumb("onboarding", "mcp consent declined", { step: "mcp_consent" });
      }
      onClose();
    } catch (error) {
      addToast(errorText(error) ?? "", "error");
      running.current = false;
      setBusy(null);
    }
  };

  return (
    <Dialog open onClose={() => void act("decline")} label={MCP_CONSENT_LABEL}>
      <h2 className={styles.title}>
        Allow <BrandMark /> to run its own tools without asking
      </h2>
      <p className={styles.text}>
        <BrandMark /> uses a small set of tools inside Claude Code to drive your tasks. If you allow it, <BrandMark />{" "}
        writes two settings into Claude Code&apos;s user settings file,{" "}
        <code className={styles.stack}>{CLAUDE_USER_SETTINGS}</code>:
      </p>
      <ul className={styles.text} data-testid="mcp-consent-writes">
        <li>
          <code className={styles.stack}>&quot;mcp__korvane&quot;</code> added to{" "}
          <code className={styles.stack}>permissions.allow</code>, so Claude Code runs these tools without asking in
          every session, project and worktree;
        </li>
        <li>
          <code className={styles.stack}>skipDangerousModePermissionPrompt: true</code>, so the agents <BrandMark />{" "}
          starts in bypass-permissions mode skip Claude Code&apos;s confirmation screen.
        </li>
      </ul>
      <p className={styles.text}>
        With &quot;Not now&quot; nothing is written there: agents still run, and Claude Code asks you in their terminals
        instead. You can change this anytime in Settings &gt; Permissions.
      </p>
      <div className={styles.buttons}>
        <Button variant="secondary" disabled={busy !== null} onClick={() => void act("decline")}>
          Not now
        </Button>
        <Button ref={allow} disabled={busy !== null} onClick={() => void act("allow")}>
          {busy === "allow" ? "Working..." : "Allow"}
        </Button>
      </div>
    </Dialog>
  );
}
