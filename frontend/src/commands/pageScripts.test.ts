// The plug-ins' page scripts: alert goes to the native message box at once,
// new-window links with outside addresses go to the system browser.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeShell } from "../test/fakeShell";
import { waitFor } from "@testing-library/react";

let shell: FakeShell;
let uninstall: () => void = () => {};

async function install() {
  vi.resetModules();
  const bridge = await import("../bridge/bridge");
  bridge.installBridge();
  const { installPluginPageScripts } = await import("./pageScripts");
  uninstall = installPluginPageScripts(window);
}

function clickLink(href: string, target: string | null, preventFirst = false): boolean {
  const anchor = document.createElement("a");
  anchor.href = href;
  if (target) anchor.target = target;
  const inner = document.createElement("span");
  anchor.appendChild(inner);
  document.body.appendChild(anchor);
  const capture = (event: Event) => preventFirst && event.preventDefault();
  // Seen after the page scripts; then the test page itself never navigates.
  let taken = false;
  const last = (event: Event) => {
    taken = event.defaultPrevented;
    event.preventDefault();
  };
  document.addEventListener("click", capture, { capture: true });
  window.addEventListener("click", last);
  inner.dispatchEvent(new MouseEvent("click", { bubbles: true, cancelable: true }));
  document.removeEventListener("click", capture, { capture: true });
  window.removeEventListener("click", last);
  anchor.remove();
  return taken;
}

beforeEach(() => {
  shell = new FakeShell();
  shell.on("plugin:dialog|message", () => true).on("plugin:shell|open", () => null);
});
afterEach(() => {
  uninstall();
  FakeShell.uninstall();
});

describe("page scripts", () => {
  it("turns alert into a native message box and returns at once", async () => {
    await install();
    // A second install does nothing, and its way back leaves the first in place.
    const { installPluginPageScripts } = await import("./pageScripts");
    installPluginPageScripts(window)();
    expect(window.alert("Could not open /work/gone")).toBeUndefined();
    await waitFor(() =>
      expect(shell.sent("plugin:dialog|message").map((p) => p.args)).toEqual([
        { message: "Could not open /work/gone" },
      ]),
    );
  });

  it("opens outside new-window links through the shell and nothing else", async () => {
    await install();
    const cases: Array<[string, string | null, boolean]> = [
      ["https://example.com/docs", "_blank", true],
      ["mailto:team@example.com", "_blank", true],
      ["tel:12345", "_blank", true],
      ["https://example.com/same-window", null, false],
      ["file:///etc/passwd", "_blank", false],
      ["ftp://example.com/file", "_blank", false],
    ];
    for (const [href, target, opens] of cases) {
      expect(clickLink(href, target), href).toBe(opens);
    }
    await waitFor(() =>
      expect(shell.sent("plugin:shell|open").map((p) => p.args.path)).toEqual([
        "https://example.com/docs",
        "mailto:team@example.com",
        "tel:12345",
      ]),
    );
  });

  it("leaves a link alone that the app's own handler already took", async () => {
    await install();
    clickLink("https://example.com/handled", "_blank", true);
    await shell.settleBeforeAbsence();
    expect(shell.sent("plugin:shell|open")).toEqual([]);
  });
});
