// A short note typed to the running stage agent without stopping it.
import { useRef, useState } from "react";
import { interjectStage } from "../commands/api/stages";
import { agentAtWork, useStageRunStore } from "../stores/stageRunStore";
import { addToast } from "../stores/toastStore";
import { isSubmitChord } from "../taskActions/formKeys";
import { Button } from "../ui/Button";
import { shownText } from "../ui/fieldValue";
import { AnchoredPopover } from "./anchoredPopover";
import styles from "./InterjectPopover.module.css";

export const INTERJECT_FAILED = "Could not reach the agent session. It may have exited.";

export function InterjectPopover({ taskId }: { taskId: string }) {
  const sessionId = useStageRunStore((s) => s.ptySessions[taskId]);
  // A crashed agent's retry takes notes as the first agent did: its session is the task's now.
  const running = useStageRunStore((s) => agentAtWork(s.activeStages[taskId]));
  const trigger = useRef<HTMLButtonElement>(null);
  const textArea = useRef<HTMLTextAreaElement>(null);
  const [open, setOpen] = useState(false);
  const [text, setText] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [sending, setSending] = useState(false);

  if (!sessionId || !running) return null;

  const close = () => {
    setOpen(false);
    setError(null);
    trigger.current?.focus();
  };

  const send = async () => {
    const note = shownText(textArea, text).trim();
    if (!note || sending) return;
    setSending(true);
    try {
      await interjectStage(sessionId, note);
      addToast("Note delivered to the agent", "success");
      setText("");
      close();
    } catch {
      setError(INTERJECT_FAILED);
    } finally {
      setSending(false);
    }
  };

  return (
    <>
      <Button
        ref={trigger}
        variant="ghost"
        size="sm"
        aria-haspopup="dialog"
        aria-expanded={open}
        onClick={() => (open ? close() : setOpen(true))}
      >
        Interject
      </Button>
      {open ? (
        <AnchoredPopover trigger={trigger} label="Interject" onClose={close} initialFocus={textArea}>
          <div className={styles.body}>
            <textarea
              ref={textArea}
              className={styles.text}
              rows={3}
              placeholder="Tell the agent something it should know right now"
              value={text}
              onChange={(event) => {
                setText(event.target.value);
                setError(null);
              }}
              onKeyDown={(event) => {
                if (!isSubmitChord(event)) return;
                event.preventDefault();
                void send();
              }}
            />
            {error ? (
              <p role="alert" className={styles.error}>
                {error}
              </p>
            ) : null}
            <div className={styles.actions}>
              <Button
                size="sm"
                variant="primary"
                disabled={text.trim() === "" || sending}
                loading={sending}
                onClick={() => void send()}
              >
                Send note
              </Button>
            </div>
          </div>
        </AnchoredPopover>
      ) : null}
    </>
  );
}
