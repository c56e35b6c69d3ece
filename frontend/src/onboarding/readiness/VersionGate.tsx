// The modal that blocks the window while the installed agent CLI is too old to launch agents.
import { useEffect, useRef, useState } from "react";
import { captureAnalyticsEvent } from "../../reporting/analytics";
import { reportMessage } from "../../reporting/crash";
import { Button } from "../../ui/Button";
import { Dialog } from "../../ui/Dialog";
import { MINIMUM_CLAUDE_VERSION, versionOrFallback, type VersionCheck } from "./claudeChecks";
import styles from "./VersionGate.module.css";

const TITLE = "Update Claude Code to continue";
const ignore = () => {};

export function VersionGate({ active }: { active: boolean }) {
  const [result, setResult] = useState<VersionCheck | null>(null);
  const [checking, setChecking] = useState(false);
  // Bumped by each check and each deactivation: an answer counts only while it is the newest.
  const request = useRef(0);

  const check = async () => {
    const mine = ++request.current;
    setChecking(true);
    const answer = await versionOrFallback();
    if (mine !== request.current) return;
    setResult(answer);
    setChecking(false);
  };

  useEffect(() => {
    if (active) void check();
    return () => {
      request.current += 1;
      setResult(null);
      setChecking(false);
    };
  }, [active]);

  const open = active && result?.verdict === "tooOld";

  useEffect(() => {
    if (!open) return;
    captureAnalyticsEvent("claude_version_gate_shown", {
      installed: result?.installed ?? null,
      minimum: MINIMUM_CLAUDE_VERSION,
      surface: "startup",
    });
    reportMessage("onboarding", "claude version gate shown", "warning", { step: "claude_version", surface: "startup" });
  }, [open]);

  return (
    <Dialog open={open} onClose={ignore} label={TITLE} dismissible={false}>
      <div className={styles.content} data-testid="claude-version-gate">
        <h2 className={styles.title}>{TITLE}</h2>
        <p className={styles.text}>
          korvane runs every AI step through Claude Code, and the installed version is too old to launch them reliably.
          Update it to start scoping, building, or reviewing again.
        </p>
        <dl className={styles.rows}>
          <div className={styles.row}>
            <dt>Installed</dt>
            <dd className={styles.version}>{result?.installed ?? "unknown"}</dd>
          </div>
          <div className={styles.row}>
            <dt>Required</dt>
            <dd className={styles.version}>{`${result?.minimum ?? MINIMUM_CLAUDE_VERSION} or newer`}</dd>
          </div>
        </dl>
        <p className={styles.text}>
          {"Run "}
          <code className={styles.code}>claude update</code>
          {" in your terminal, then re-check."}
        </p>
        <div className={styles.actions}>
          <Button disabled={checking} onClick={() => void check()}>
            {checking ? "Re-checking version..." : "Re-check version"}
          </Button>
        </div>
      </div>
    </Dialog>
  );
}
