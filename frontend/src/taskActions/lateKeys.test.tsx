// Keys typed just before a click that reach the page after it, as a webview under load delivers
// them (its keys one at a time behind the page's handling, its clicks on their own path): the
// submit sends the whole text. And a dialog's field takes the focus as the dialog opens, so the
// first keys typed after the click that opened it land in it.
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installBridge } from "../bridge/bridge";
import { CaptureIdeaDialog } from "../backlog/CaptureIdeaDialog";
import { useBacklogStore } from "../stores/backlogStore";
import { useTaskStore } from "../stores/taskStore";
import { FakeShell } from "../test/fakeShell";
import { RequestChangesDialog } from "./RequestChangesDialog";
import { ReopenTaskDialog } from "./ReopenTaskDialog";

let shell: FakeShell;
const onClose = vi.fn();

beforeEach(() => {
  shell = new FakeShell();
  installBridge();
  onClose.mockReset();
  useTaskStore.setState({ tasks: { t1: { id: "t1", title: "Saved drafts", stage: "implementation" } } as never });
});

afterEach(async () => {
  cleanup();
  vi.useRealTimers();
  await shell.drain();
  useTaskStore.getState().reset();
  useBacklogStore.getState().reset();
  FakeShell.uninstall();
});

/** The field as the page sees it with the first keys rendered. */
function typeRendered(field: HTMLElement, text: string) {
  fireEvent.keyDown(field, { key: text.at(-1) });
  fireEvent.change(field, { target: { value: text } });
}

/** A press of the pointer on the button (a click that counts one press, unlike one made by Enter). */
const pointerClick = (button: HTMLElement) => fireEvent.click(button, { detail: 1 });

const dialogs = [
  {
    name: "request changes",
    open: (onSubmit: (text: string) => void) =>
      render(
        <RequestChangesDialog open onClose={onClose} onSubmit={onSubmit} taskTitle="Saved drafts" stage="Scope" />,
      ),
    field: () => screen.getByLabelText("Feedback for the agent"),
    submit: () => screen.getByRole("button", { name: "Send feedback" }),
  },
  {
    name: "capture an idea",
    open: (onSubmit: (text: string) => void) => {
      shell.on("create_backlog_item", (args) => {
        onSubmit(String((args as { rawText?: string }).rawText));
        return { id: "bli-1", title: "x" };
      });
      return render(<CaptureIdeaDialog open onClose={onClose} />);
    },
    field: () => screen.getByLabelText("Idea"),
    submit: () => screen.getByRole("button", { name: "Save" }),
  },
  {
    name: "re-open",
    open: (onSubmit: (text: string) => void) => {
      shell.on("get_reopen_plan", () => ({ branch: "feature/t1", source: "local" }));
      shell.on("reopen_task", (args) => {
        onSubmit(String((args as { instructions?: string }).instructions));
        return { id: "t1", title: "Saved drafts", stage: "implementation", status: "active" };
      });
      return render(<ReopenTaskDialog open onClose={onClose} taskId="t1" taskTitle="Saved drafts" />);
    },
    field: () => screen.getByLabelText("New instructions (optional)"),
    submit: () => screen.getByRole("button", { name: "Re-open" }),
  },
];

describe("keys that arrive after the click that sends them", () => {
  it.each(dialogs)("$name sends every key typed before the click", async (dialog) => {
    const sent: string[] = [];
    dialog.open((text) => sent.push(text));
    const field = dialog.field();
    typeRendered(field, "Keep the");
    await waitFor(() => expect(dialog.submit()).toHaveProperty("disabled", false), { timeout: 10_000 });
    // The last key rendered before the click reaches the page in the click's own turn (however long
    // the wait for the button took on a busy machine); then the click, and in the same turn the keys
    // typed before it, which the page handles after it.
    fireEvent.keyDown(field, { key: "e" });
    pointerClick(dialog.submit());
    typeRendered(field, "Keep the old name");
    typeRendered(field, "Keep the old name too");
    // The wait is a safety net: a loaded machine slows the page's handling and so stretches the quiet spell.
    await waitFor(() => expect(sent).toEqual(["Keep the old name too"]), { timeout: 10_000 });
  });

  it("a send pressed by a key goes at once: the keys before it have all arrived", () => {
    const sent: string[] = [];
    dialogs[0].open((text) => sent.push(text));
    typeRendered(dialogs[0].field(), "Rename it");
    // Enter on the focused button: a click with no pointer press.
    fireEvent.click(dialogs[0].submit(), { detail: 0 });
    expect(sent).toEqual(["Rename it"]);
  });
});

describe("a dialog's first field", () => {
  it.each(dialogs.filter((dialog) => dialog.name !== "capture an idea"))(
    "$name has the focus in the turn the dialog opens, before any timer",
    async (dialog) => {
      vi.useFakeTimers();
      await act(async () => {
        dialog.open(() => {});
      });
      expect(document.activeElement).toBe(dialog.field());
    },
  );
});
