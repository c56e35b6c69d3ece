// Where the focus lands when the control that had it goes, on a real document: a pane's next
// action, else its heading, never the page's body; a control busy for a moment gets it back.
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ActionBar } from "../autonomy/ActionBar";
import { Button } from "./Button";
import { Dialog } from "./Dialog";
import { BUSY_WAIT_MS, installFocusRescue } from "./focusRescue";

let remove: () => void = () => {};
beforeEach(() => {
  localStorage.clear();
  remove = installFocusRescue(document);
});
afterEach(() => {
  remove();
  cleanup();
  vi.useRealTimers();
});

/** What has the focus once the page has settled, by name. */
async function focusedAfterwards(): Promise<string> {
  await act(() => new Promise<void>((resolve) => setTimeout(resolve, 10)));
  const element = document.activeElement as HTMLElement | null;
  if (!element || element === document.body) return "the page body";
  return `${element.tagName.toLowerCase()} ${element.getAttribute("aria-label") ?? element.textContent}`;
}

/** A stage pane whose approval gives way to the next stage's pane, with or without a move of its own. */
function Stages({ nextHasAction }: { nextHasAction: boolean }) {
  const [stage, setStage] = useState<"scope" | "implementation">("scope");
  return (
    <main>
      <h1>Greeting task</h1>
      {stage === "scope" ? (
        <section key="scope" aria-label="Scope">
          <h2>Scope</h2>
          <ActionBar>
            <Button onClick={() => setStage("implementation")}>Approve Scope</Button>
          </ActionBar>
        </section>
      ) : (
        <section key="implementation" aria-label="Implementation">
          <h2>Implementation</h2>
          {nextHasAction ? (
            <ActionBar>
              <Button disabled>Approve later</Button>
              <Button>Run the tests</Button>
            </ActionBar>
          ) : null}
        </section>
      )}
    </main>
  );
}

describe("the focus when its control goes", () => {
  it("lands on the next pane's action after an approval the next stage replaced", async () => {
    render(<Stages nextHasAction />);
    const approve = screen.getByRole("button", { name: "Approve Scope" });
    approve.focus();
    fireEvent.keyDown(approve, { key: "Enter" });
    fireEvent.click(approve);
    expect(await focusedAfterwards()).toBe("button Run the tests");
  });

  it("lands on the view's heading, made focusable, where nothing waits for the builder", async () => {
    render(<Stages nextHasAction={false} />);
    const approve = screen.getByRole("button", { name: "Approve Scope" });
    approve.focus();
    fireEvent.click(approve);
    expect(await focusedAfterwards()).toBe("h1 Greeting task");
    expect(screen.getByRole("heading", { name: "Greeting task" }).getAttribute("tabindex")).toBe("-1");
  });

  it("lands in the pane of a form sent by Ctrl+Enter whose field and dialog went", async () => {
    function Pane() {
      const [asking, setAsking] = useState(true);
      const [sent, setSent] = useState(false);
      return (
        <main>
          <section aria-label="Implementation">
            <h2>Implementation</h2>
            {sent ? <p>Changes requested</p> : <Button onClick={() => setAsking(true)}>Request changes</Button>}
            <Dialog open={asking} onClose={() => setAsking(false)} label="Request changes">
              <textarea
                aria-label="Feedback"
                onKeyDown={(event) => {
                  if (event.key !== "Enter" || !event.ctrlKey) return;
                  setSent(true);
                  setAsking(false);
                }}
              />
            </Dialog>
          </section>
        </main>
      );
    }
    render(<Pane />);
    const field = screen.getByRole("textbox", { name: "Feedback" });
    field.focus();
    fireEvent.keyDown(field, { key: "Enter", ctrlKey: true });
    expect(await focusedAfterwards()).toBe("h2 Implementation");
  });

  it("lands in the main area's view when a dialog opened over the whole window went with its control", async () => {
    function Window() {
      const [open, setOpen] = useState(true);
      return (
        <>
          <nav aria-label="Sidebar">
            <h2>Tasks</h2>
          </nav>
          <main>
            <h1>Greet the builder</h1>
          </main>
          <Dialog open={open} onClose={() => setOpen(false)} label="Create task">
            <textarea aria-label="What do you want to build?" onKeyDown={() => setOpen(false)} />
          </Dialog>
        </>
      );
    }
    render(<Window />);
    const field = screen.getByRole("textbox");
    field.focus();
    fireEvent.keyDown(field, { key: "Enter", ctrlKey: true });
    expect(await focusedAfterwards()).toBe("h1 Greet the builder");
  });

  it("gives the focus back to a control busy for a moment, and moves it on from one that stays busy", async () => {
    function Busy() {
      const [busy, setBusy] = useState(false);
      return (
        <main>
          <h1>Release</h1>
          <Button loading={busy} onClick={() => setBusy(true)}>
            Complete Task
          </Button>
          <Button onClick={() => setBusy(false)}>Done</Button>
        </main>
      );
    }
    vi.useFakeTimers();
    render(<Busy />);
    const complete = screen.getByRole("button", { name: "Complete Task" });
    complete.focus();
    // The engine takes the focus from a control as it is disabled (jsdom does not: here just before).
    complete.blur();
    fireEvent.click(complete);
    await act(() => vi.advanceTimersByTimeAsync(10));
    expect(document.activeElement).toBe(document.body);
    act(() => screen.getByRole("button", { name: "Done" }).click());
    await act(() => vi.advanceTimersByTimeAsync(10));
    expect(document.activeElement).toBe(complete);

    complete.blur();
    fireEvent.click(complete);
    await act(() => vi.advanceTimersByTimeAsync(BUSY_WAIT_MS + 10));
    expect((document.activeElement as HTMLElement).textContent).toBe("Release");
  });

  it("leaves the focus where a press put it, on the page itself too", async () => {
    render(
      <main>
        <h1>Backlog</h1>
        <p>Some text</p>
        <button>Capture idea</button>
      </main>,
    );
    const capture = screen.getByRole("button", { name: "Capture idea" });
    capture.focus();
    fireEvent.pointerDown(screen.getByText("Some text"));
    capture.blur();
    expect(await focusedAfterwards()).toBe("the page body");
    capture.focus();
    capture.blur();
    expect(await focusedAfterwards()).toBe("the page body");
  });
});
