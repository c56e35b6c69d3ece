// The diff list and viewer over the real bridge: one shared fetch, the file list riskiest first,
// the viewer's navigation and context expansion, and the notices for failures and cut diffs.
import { act, cleanup, fireEvent, render, screen, within, waitFor } from "@testing-library/react";
import { StrictMode } from "react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installBridge } from "../bridge/bridge";
import { CommandFailure, FakeShell } from "../test/fakeShell";
import { resetTaskDiffs } from "./diffCache";
import { DiffList, TRUNCATED_NOTICE } from "./DiffList";

const DIFF = [
  "diff --git a/docs/notes.md b/docs/notes.md",
  "@@ -1,2 +1,2 @@",
  " intro",
  "-old",
  "+new",
  "diff --git a/src/auth/token.ts b/src/auth/token.ts",
  "@@ -30,3 +30,4 @@ export function sign() {",
  " a",
  "-b",
  "+B",
  "+C",
  " c",
  "diff --git a/assets/logo.png b/assets/logo.png",
  "Binary files a/assets/logo.png and b/assets/logo.png differ",
  "",
].join("\n");

const TOKEN_LINES = Array.from({ length: 80 }, (_, i) => `token line ${i + 1}`);

let shell: FakeShell;
beforeEach(() => {
  resetTaskDiffs();
  shell = new FakeShell();
  installBridge();
  shell.on("get_task_diff", () => ({ diffText: DIFF, truncated: false, baseBranch: "main" }));
  shell.on("get_task_file_lines", (args) =>
    args.path === "src/auth/token.ts" ? { lines: TOKEN_LINES } : new CommandFailure("not a file"),
  );
});
afterEach(async () => {
  cleanup();
  await shell.drain();
  FakeShell.uninstall();
});

const rowNames = () =>
  within(screen.getByRole("region", { name: "Changed files" }))
    .getAllByRole("button")
    .map((button) => button.getAttribute("aria-label"));

describe("DiffList", () => {
  it("keeps a task's files in view while a new revision of it loads, and starts another task from loading", async () => {
    const { rerender } = render(<DiffList taskId="t7" revisionKey="p1" />);
    expect(await screen.findByText(/3 files vs main/)).toBeTruthy();
    shell.autoReply = false;
    rerender(<DiffList taskId="t7" revisionKey="p2" />);
    await act(() => shell.settleBeforeAbsence());
    expect(screen.queryByText("Loading changes...")).toBeNull();
    expect(screen.getByText(/3 files vs main/)).toBeTruthy();

    const [firstTwoFiles] = DIFF.split("diff --git a/assets");
    shell.on("get_task_diff", () => ({ diffText: firstTwoFiles, truncated: false, baseBranch: "main" }));
    const pending = shell.sent("get_task_diff").at(-1)!;
    act(() => shell.deliver([{ id: pending.id, ...shell.answer("get_task_diff", pending.args) }]));
    expect(await screen.findByText(/2 files vs main/)).toBeTruthy();

    rerender(<DiffList taskId="t8" revisionKey="p1" />);
    expect(screen.getByText("Loading changes...")).toBeTruthy();
  });

  it("fetches once for every list of the same task and revision, and lists the files riskiest first", async () => {
    render(
      <StrictMode>
        <DiffList
          taskId="t1"
          includeWorkingTree
          headerNote="includes uncommitted work"
          currentLabel="working tree"
          revisionKey="p1"
        />
        <DiffList taskId="t1" includeWorkingTree revisionKey="p1" />
      </StrictMode>,
    );
    expect(screen.getAllByText("Loading changes...")).toHaveLength(2);
    expect(await screen.findByText(/3 files vs main · includes uncommitted work/)).toBeTruthy();
    expect(shell.sent("get_task_diff").map((call) => call.args)).toEqual([{ id: "t1", includeWorkingTree: true }]);
    const [first] = screen.getAllByRole("region", { name: "Changed files" });
    const names = within(first!)
      .getAllByRole("button")
      .map((button) => button.getAttribute("aria-label"));
    expect(names).toEqual([
      "src/auth/token.ts, +2, −1, High risk, Touches a security-sensitive area · No test changes anywhere in this diff — open diff",
      "docs/notes.md, +1, −1, Low risk — open diff",
      "assets/logo.png, Binary, +0, −0, Low risk — open diff",
    ]);
    expect(
      within(first!).getByText("Touches a security-sensitive area · No test changes anywhere in this diff"),
    ).toBeTruthy();
    expect(within(first!).getByText("Binary")).toBeTruthy();
  });

  it("opens the viewer on a file, moves with its buttons and arrows, and expands context from the file's lines", async () => {
    render(<DiffList taskId="t2" />);
    fireEvent.click(await screen.findByRole("button", { name: /^src\/auth\/token\.ts, .* — open diff$/ }));
    const viewer = screen.getByRole("dialog", { name: "Changes to src/auth/token.ts" });
    expect(within(viewer).getByText("1 of 3")).toBeTruthy();
    expect(within(viewer).getByText("main (base)")).toBeTruthy();
    expect(within(viewer).getByRole("button", { name: "Previous" }).hasAttribute("disabled")).toBe(true);

    // Lines 1-29 lie above the hunk and 34-80 below it, once the file's lines are in.
    expect(await within(viewer).findByText("29 hidden lines")).toBeTruthy();
    expect(within(viewer).getByText("47 hidden lines")).toBeTruthy();
    expect(within(viewer).queryByRole("button", { name: "Expand 20 lines down" })).toBeTruthy();
    fireEvent.click(within(viewer).getByRole("button", { name: "Expand 20 lines up" }));
    expect(within(viewer).getByText("9 hidden lines")).toBeTruthy();
    expect(within(viewer).getAllByText("token line 10")).toHaveLength(2);
    fireEvent.click(within(viewer).getByRole("button", { name: "Expand 9 lines up" }));
    expect(within(viewer).queryByText(/^9 hidden lines$/)).toBeNull();

    fireEvent.click(within(viewer).getByRole("button", { name: "Next" }));
    const notes = screen.getByRole("dialog", { name: "Changes to docs/notes.md" });
    // The opened context belongs to the file it was opened in.
    expect(within(notes).queryByText(/hidden line/)).toBeNull();
    act(() => {
      window.dispatchEvent(new KeyboardEvent("keydown", { key: "ArrowRight" }));
    });
    expect(
      within(screen.getByRole("dialog", { name: "Changes to assets/logo.png" })).getByText("Binary file changed"),
    ).toBeTruthy();
    act(() => {
      window.dispatchEvent(new KeyboardEvent("keydown", { key: "ArrowRight" }));
    });
    expect(screen.getByRole("dialog", { name: "Changes to assets/logo.png" })).toBeTruthy();
    act(() => {
      window.dispatchEvent(new KeyboardEvent("keydown", { key: "ArrowLeft" }));
      window.dispatchEvent(new KeyboardEvent("keydown", { key: "ArrowLeft" }));
    });
    expect(screen.getByRole("dialog", { name: "Changes to src/auth/token.ts" })).toBeTruthy();
    await waitFor(() => {
      // Each file's lines once per opening; none for the binary file.
      expect(shell.sent("get_task_file_lines").map((call) => call.args.path)).toEqual([
        "src/auth/token.ts",
        "docs/notes.md",
      ]);
    });

    fireEvent.click(screen.getByRole("button", { name: "Close diff viewer" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: /^src\/auth\/token\.ts, .* — open diff$/ }));
    // A new opening shows the context closed again and asks for the lines again.
    expect(await screen.findByText("29 hidden lines")).toBeTruthy();
    expect(shell.sent("get_task_file_lines")).toHaveLength(3);
  });

  it("shows the notice of a cut diff above the files it still holds", async () => {
    shell.on("get_task_diff", () => ({ diffText: DIFF, truncated: true, baseBranch: "" }));
    render(<DiffList taskId="t3" />);
    expect(await screen.findByText(TRUNCATED_NOTICE)).toBeTruthy();
    expect(rowNames()).toHaveLength(3);
    expect(screen.getByText(/^3 files/).textContent).not.toContain(" vs ");
  });

  it("shows a failure with Retry, which asks again and shows the files", async () => {
    let calls = 0;
    shell.on("get_task_diff", () =>
      ++calls === 1
        ? new CommandFailure("Task not found: t4")
        : { diffText: DIFF, truncated: false, baseBranch: "main" },
    );
    render(<DiffList taskId="t4" />);
    const alert = await screen.findByRole("alert");
    expect(within(alert).getByText("Could not load the diff")).toBeTruthy();
    expect(within(alert).getByText("Task not found: t4")).toBeTruthy();
    fireEvent.click(within(alert).getByRole("button", { name: "Retry" }));
    expect(await screen.findByText(/3 files/)).toBeTruthy();
    expect(calls).toBe(2);
  });

  it("says so when the task changed nothing", async () => {
    shell.on("get_task_diff", () => ({ diffText: "", truncated: false, baseBranch: "main" }));
    render(<DiffList taskId="t5" />);
    expect(await screen.findByText("No worktree changes to show.")).toBeTruthy();
  });

  it("opens the file a focus request names by its last segment, once per counter", async () => {
    const { rerender } = render(<DiffList taskId="t6" focusRequest={{ file: "token.ts", line: 31, counter: 1 }} />);
    expect(await screen.findByRole("dialog", { name: "Changes to src/auth/token.ts" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Close diff viewer" }));
    rerender(<DiffList taskId="t6" focusRequest={{ file: "token.ts", line: 31, counter: 1 }} />);
    expect(screen.queryByRole("dialog")).toBeNull();
    rerender(<DiffList taskId="t6" focusRequest={{ file: "notes.md", line: null, counter: 2 }} />);
    expect(screen.getByRole("dialog", { name: "Changes to docs/notes.md" })).toBeTruthy();
  });

  it("holds a refresh back while the viewer is open, keeps the files on a failed refresh", async () => {
    let text = DIFF;
    let fail = false;
    shell.on("get_task_diff", () =>
      fail ? new CommandFailure("git failed") : { diffText: text, truncated: false, baseBranch: "main" },
    );
    const { rerender } = render(<DiffList taskId="t7" refreshSignal={0} />);
    fireEvent.click(await screen.findByRole("button", { name: /^docs\/notes\.md, .* — open diff$/ }));
    text = DIFF.split("diff --git a/assets")[0]!;
    rerender(<DiffList taskId="t7" refreshSignal={1} />);
    await act(() => shell.settleBeforeAbsence());
    expect(shell.sent("get_task_diff")).toHaveLength(1);
    fireEvent.click(screen.getByRole("button", { name: "Close diff viewer" }));
    expect(await screen.findByText(/^2 files/)).toBeTruthy();
    expect(shell.sent("get_task_diff")).toHaveLength(2);

    fail = true;
    rerender(<DiffList taskId="t7" refreshSignal={2} />);
    await act(() => shell.settleBeforeAbsence());
    expect(shell.sent("get_task_diff")).toHaveLength(3);
    expect(screen.queryByRole("alert")).toBeNull();
    expect(rowNames()).toHaveLength(2);
  });
});
