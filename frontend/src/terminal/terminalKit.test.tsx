// A terminal view shown before the widget's code has arrived binds once it does, and
// one gone by then binds nothing.
import { cleanup, render, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

afterEach(() => {
  cleanup();
  document.body.innerHTML = "";
});

// Each case needs a page on which no terminal has been shown yet.
async function freshModules() {
  vi.resetModules();
  const [{ TerminalView }, kit, { terminalPool }] = await Promise.all([
    import("./TerminalView"),
    import("./terminalKit"),
    import("./terminalPool"),
  ]);
  terminalPool.clear();
  return { TerminalView, kit, terminalPool };
}

describe("terminal view before the widget has loaded", () => {
  it("binds the pane when the widget arrives, and then reports it ready", async () => {
    const { TerminalView, kit, terminalPool } = await freshModules();
    const ready = vi.fn();
    const view = render(<TerminalView paneId="t1" onTerminalReady={ready} />);
    expect(kit.loadedTerminalKit()).toBeNull();
    expect(view.container.querySelector("[data-korvane-pooled-terminal]")).toBeNull();
    await waitFor(() => expect(view.container.querySelector('[data-korvane-pooled-terminal="t1"]')).not.toBeNull());
    expect(ready).toHaveBeenCalledTimes(1);
    expect(terminalPool.isAttached("t1")).toBe(true);
    view.unmount();
    expect(terminalPool.isAttached("t1")).toBe(false);
    terminalPool.clear();
  });

  it("makes no terminal before the terminal's face has loaded, regular and bold", async () => {
    const asked: string[] = [];
    let faceArrives: () => void = () => {};
    const arrived = new Promise<void>((resolve) => (faceArrives = resolve));
    Object.defineProperty(document, "fonts", {
      configurable: true,
      value: { load: (font: string) => (asked.push(font), arrived) },
    });
    try {
      const { TerminalView, kit, terminalPool } = await freshModules();
      const view = render(<TerminalView paneId="t2" />);
      const loaded = kit.loadTerminalKit();
      await import("@xterm/xterm");
      await new Promise((resolve) => setTimeout(resolve, 0));
      expect(kit.loadedTerminalKit()).toBeNull();
      expect(view.container.querySelector("[data-korvane-pooled-terminal]")).toBeNull();
      expect(asked.map((font) => font.startsWith("bold "))).toEqual([false, true]);
      expect(asked[0]).toContain("JetBrains Mono");
      faceArrives();
      await loaded;
      await waitFor(() => expect(view.container.querySelector('[data-korvane-pooled-terminal="t2"]')).not.toBeNull());
      view.unmount();
      terminalPool.clear();
    } finally {
      delete (document as unknown as { fonts?: unknown }).fonts;
    }
  });

  it("leaves the WebGL renderer out where the shell says no GPU draws the page, and a pane uses the default one", async () => {
    const flag = globalThis as { __KORVANE_WEBVIEW_GPU__?: boolean };
    try {
      for (const [said, fetched] of [
        [false, false],
        [true, true],
        [undefined, true],
      ] as const) {
        if (said === undefined) delete flag.__KORVANE_WEBVIEW_GPU__;
        else flag.__KORVANE_WEBVIEW_GPU__ = said;
        const { kit, terminalPool } = await freshModules();
        const loaded = await kit.loadTerminalKit();
        expect([said, loaded.WebglAddon !== null]).toEqual([said, fetched]);
        // The shell's word cannot change once the page runs, but a pane must not rely on it.
        flag.__KORVANE_WEBVIEW_GPU__ = true;
        terminalPool.acquire("p", document.body.appendChild(document.createElement("div")));
        expect(() => terminalPool.loadWebglIfNeeded("p")).not.toThrow();
        expect(terminalPool.hasWebgl("p")).toBe(false);
        terminalPool.clear();
      }
    } finally {
      delete flag.__KORVANE_WEBVIEW_GPU__;
    }
  });

  it("binds nothing for a view unmounted before the widget arrived", async () => {
    const { TerminalView, kit, terminalPool } = await freshModules();
    const ready = vi.fn();
    render(<TerminalView paneId="gone" onTerminalReady={ready} />).unmount();
    await kit.loadTerminalKit();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect([terminalPool.has("gone"), ready.mock.calls.length]).toEqual([false, 0]);
  });
});
