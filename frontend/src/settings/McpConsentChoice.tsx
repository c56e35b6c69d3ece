// Whether korvane pre-authorizes its own tools in Claude Code; read again after every change.
import { useCallback, useEffect, useState } from "react";
import { getMcpConsentStatus, grantMcpConsent, revokeMcpConsent } from "../commands/api/project";
import { displayError } from "../commands/errors";
import { addToast } from "../stores/toastStore";
import { RadioOptions } from "./RadioOptions";
import styles from "./settings.module.css";

interface ConsentStatus {
  status?: unknown;
  claudeCodeDetected?: unknown;
  settingsWritable?: unknown;
}

type Consent = "on" | "off";

const CHOICES = [
  {
    value: "on",
    label: "On",
    description: "korvane pre-authorizes its own tools in Claude Code so you are not prompted every session",
  },
  { value: "off", label: "Off", description: "Claude Code asks for permission on every new session" },
] as const;

const INFO_ID = "mcp-consent-info";

export function McpConsentChoice() {
  const [status, setStatus] = useState<ConsentStatus | null>(null);
  const [failed, setFailed] = useState(false);
  const [changing, setChanging] = useState(false);

  const reload = useCallback(async () => {
    try {
      setStatus(((await getMcpConsentStatus()) ?? {}) as ConsentStatus);
      setFailed(false);
    } catch {
      // Counted as a settings file that cannot be reached.
      setFailed(true);
    }
  }, []);

  useEffect(() => {
    void reload();
  }, [reload]);

  const unreachable = failed || status?.settingsWritable === false;
  const disabled = (status === null && !failed) || changing || unreachable;
  const value: Consent = status?.status === "granted" ? "on" : "off";

  const choose = async (next: Consent) => {
    if (next === value) return;
    setChanging(true);
    try {
      if (next === "on") {
        await grantMcpConsent();
        addToast("MCP permission granted", "success");
      } else {
        await revokeMcpConsent();
        addToast("MCP permission revoked", "success");
      }
    } catch (error) {
      addToast(displayError(error), "error");
    }
    await reload();
    setChanging(false);
  };

  return (
    <div className={styles.group}>
      <h3 className={styles.groupTitle} aria-hidden="true">
        Claude Code integration
      </h3>
      <RadioOptions
        name="settings-mcp-consent"
        label="Claude Code integration"
        options={CHOICES}
        value={value}
        disabled={disabled}
        describedBy={unreachable ? INFO_ID : undefined}
        onChange={(next) => void choose(next)}
      />
      {unreachable ? (
        <p id={INFO_ID} className={styles.note}>
          Can't reach your Claude Code settings file. Fix it and reopen Settings to change this.
        </p>
      ) : null}
    </div>
  );
}
