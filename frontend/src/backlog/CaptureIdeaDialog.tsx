// Capturing a raw idea into the backlog; the grooming agent fills in the rest afterwards.
import { useRef, useState } from "react";
import { createBacklogItem } from "../commands/api/backlog";
import { displayError } from "../commands/errors";
import { useBacklogStore, type BacklogItem } from "../stores/backlogStore";
import { DialogError } from "../taskActions/DialogError";
import { isSubmitChord, submitHint } from "../taskActions/formKeys";
import { useSingleSubmit } from "../taskActions/useSingleSubmit";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { shownText } from "../ui/fieldValue";
import form from "../taskActions/dialogs.module.css";

export interface CaptureIdeaDialogProps {
  open: boolean;
  onClose: () => void;
}

export function CaptureIdeaDialog({ open, onClose }: CaptureIdeaDialogProps) {
  return (
    <Dialog open={open} onClose={onClose} label="Capture an idea">
      <CaptureForm onClose={onClose} />
    </Dialog>
  );
}

function CaptureForm({ onClose }: { onClose: () => void }) {
  const [text, setText] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [running, submit] = useSingleSubmit();
  const field = useRef<HTMLTextAreaElement>(null);
  const trimmed = text.trim();

  const save = () => {
    void submit(async () => {
      // The field as it stands now, with every key typed before the press: not this render's copy.
      const idea = shownText(field, text).trim();
      if (idea === "") return;
      setError(null);
      let item: BacklogItem;
      try {
        item = (await createBacklogItem(idea)) as BacklogItem;
      } catch (failure) {
        // The text stays, so the builder can try again or copy it away.
        setError(displayError(failure));
        return;
      }
      if (item && typeof item.id === "string") useBacklogStore.getState().setItem(item);
      onClose();
    });
  };

  return (
    <div
      className={form.form}
      onKeyDown={(event) => {
        if (!isSubmitChord(event)) return;
        event.preventDefault();
        save();
      }}
    >
      <h2 className={form.heading}>Capture an idea</h2>
      <p className={form.subtitle}>
        Paste a raw thought. Title, type, and labels are filled in automatically by the grooming agent.
      </p>
      <textarea
        // Focused as the dialog opens, not a moment later: the first words typed land in it.
        data-autofocus=""
        ref={field}
        className={form.textarea}
        aria-label="Idea"
        placeholder="Paste or type your idea..."
        rows={6}
        value={text}
        onChange={(event) => setText(event.target.value)}
      />
      <DialogError message={error} />
      <p className={form.hint}>{submitHint("save")}</p>
      <div className={form.actions}>
        <Button variant="ghost" onClick={onClose}>
          Cancel
        </Button>
        <Button disabled={trimmed === "" || running} onClick={save}>
          {running ? "Saving..." : "Save"}
        </Button>
      </div>
    </div>
  );
}
