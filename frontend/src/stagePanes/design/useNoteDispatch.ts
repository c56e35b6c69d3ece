// Sends the notes written since the last dispatch to the designer as one change request.
import { useRef, useState } from "react";
import { requestChanges } from "../../commands/api/stages";
import { isSyncConflict } from "../../commands/errors";
import { toastStageFailure } from "../../taskPage/stageFailure";
import { SEND_FAILED_TEXT } from "./DesignFeedbackBar";
import { failureWithDetail } from "./failureText";
import { notesMessage, type Measurement, type MockupNote } from "./mockupNotes";

export function useNoteDispatch(taskId: string, onSent: () => void) {
  const [sending, setSending] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const running = useRef(false);
  const send = async (
    notes: readonly MockupNote[],
    measurements: Readonly<Record<string, Measurement | undefined>>,
  ) => {
    if (running.current || notes.length === 0) return;
    running.current = true;
    setSending(true);
    setError(null);
    try {
      await requestChanges(taskId, notesMessage(notes, measurements));
      onSent();
    } catch (failure) {
      if (isSyncConflict(failure)) {
        toastStageFailure(failure);
        onSent();
      } else setError(failureWithDetail(SEND_FAILED_TEXT, failure));
    } finally {
      running.current = false;
      setSending(false);
    }
  };
  return { sending, error, send };
}
