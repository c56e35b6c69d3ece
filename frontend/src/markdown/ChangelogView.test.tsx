// The changelog tab over the real bridge: asked once, shown as markdown or as a clean notice.
import { cleanup, render, screen } from "@testing-library/react";
import { StrictMode } from "react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installBridge } from "../bridge/bridge";
import { CommandFailure, FakeShell } from "../test/fakeShell";
import { ChangelogView } from "./ChangelogView";

let shell: FakeShell;
beforeEach(() => {
  shell = new FakeShell();
  installBridge();
});
afterEach(async () => {
  cleanup();
  await shell.drain();
  FakeShell.uninstall();
});

describe("ChangelogView", () => {
  it("asks once and shows the release history as markdown", async () => {
    shell.on("get_changelog", () => "## 1.3.0\n\n- Faster **sync**\n\n<script>window.bad = 1</script>");
    render(
      <StrictMode>
        <ChangelogView />
      </StrictMode>,
    );
    expect(screen.getByText("Loading...")).toBeTruthy();
    expect(await screen.findByRole("heading", { name: "Changelog" })).toBeTruthy();
    expect(screen.getByRole("heading", { name: "1.3.0" })).toBeTruthy();
    expect(screen.getByText("sync").tagName).toBe("STRONG");
    expect(screen.getByTestId("changelog-view").querySelector("script")).toBeNull();
    expect(shell.sent("get_changelog")).toHaveLength(1);
  });

  it.each([
    ["the back end cannot read it", () => new CommandFailure("CHANGELOG.md could not be read")],
    ["the history is empty", () => ""],
    ["the answer is not text", () => ({ entries: [] })],
  ])("shows a clean notice when %s", async (_name, answer) => {
    shell.on("get_changelog", answer);
    render(<ChangelogView />);
    expect(await screen.findByText("No release history is available.")).toBeTruthy();
    expect(screen.getByRole("heading", { name: "Changelog" })).toBeTruthy();
    expect(screen.queryByText(/could not be read/)).toBeNull();
  });
});
