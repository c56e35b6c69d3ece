// The Privacy section: what korvane reports, and whether sessions may be recorded.
import { useEffect, useState } from "react";
import { telemetryGetRecordingState, telemetrySetMode, telemetrySetSessionRecording } from "../commands/api/sync";
import { displayError } from "../commands/errors";
import { addToast } from "../stores/toastStore";
import { RadioOptions } from "./RadioOptions";
import styles from "./settings.module.css";

type PrivacyMode = "standard" | "minimal";

interface RecordingState {
  mode?: unknown;
  sessionRecording?: unknown;
}

const MODES = [
  {
    value: "standard",
    label: "Standard",
    description: "Anonymized usage events, masked session recordings, error reports, and performance traces",
  },
  {
    value: "minimal",
    label: "Minimal",
    description: "Only session start, session end, and version updates. No session recordings.",
  },
] as const;

export function PrivacySection() {
  const [state, setState] = useState<RecordingState | null>(null);
  const [load, setLoad] = useState<"loading" | "loaded" | "failed">("loading");
  const [saving, setSaving] = useState(false);

  useEffect(() => {
    let live = true;
    telemetryGetRecordingState().then(
      (value) => {
        if (!live) return;
        setState((value ?? {}) as RecordingState);
        setLoad("loaded");
      },
      () => live && setLoad("failed"),
    );
    return () => {
      live = false;
    };
  }, []);

  const mode: PrivacyMode = state?.mode === "minimal" ? "minimal" : "standard";
  // Minimal mode shows recordings off without touching the stored preference.
  const recording = mode === "minimal" ? false : state?.sessionRecording !== false;
  const disabled = saving || load !== "loaded";

  const change = async (next: RecordingState, call: () => Promise<unknown>, success: string | null) => {
    const before = state;
    setState(next);
    setSaving(true);
    try {
      await call();
      if (success) addToast(success, "success");
    } catch (error) {
      addToast(displayError(error), "error");
      setState(before);
    } finally {
      setSaving(false);
    }
  };

  const chooseMode = (next: PrivacyMode) => {
    if (next === mode) return;
    const success = next === "minimal" ? "Switched to Minimal mode" : "Switched to Standard mode";
    void change({ ...state, mode: next }, () => telemetrySetMode(next), success);
  };

  const chooseRecording = (enabled: boolean) =>
    void change({ ...state, sessionRecording: enabled }, () => telemetrySetSessionRecording(enabled), null);

  return (
    <>
      <div className={styles.group}>
        <RadioOptions
          name="settings-privacy-mode"
          label="Privacy"
          options={MODES}
          value={mode}
          disabled={disabled}
          onChange={chooseMode}
        />
        <label className={styles.check}>
          <input
            type="checkbox"
            checked={recording}
            disabled={disabled || mode === "minimal"}
            onChange={(event) => chooseRecording(event.target.checked)}
          />
          Allow session recordings
        </label>
      </div>
      <p className={styles.prose}>
        We send: <strong>anonymized usage events</strong>, <strong>masked session recordings</strong>,{" "}
        <strong>error reports</strong>, <strong>performance traces</strong>, and <strong>error logs</strong>. We never
        send: source code, task content, conversations, repository paths, or file contents.
      </p>
    </>
  );
}
