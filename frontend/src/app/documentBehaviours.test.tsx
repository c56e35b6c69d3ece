// Links, copy buttons, the clipboard's toasts and the idle marker, on a real document.
import { act, fireEvent, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installBridge } from "../bridge/bridge";
import { useToastStore } from "../stores/toastStore";
import { FakeShell } from "../test/fakeShell";
import { COPY_BLOCKED, COPY_FAILED, copyToClipboard } from "../notices/copyToClipboard";
import {
  COPIED_MS,
  installCopyButtons,
  installIdleMarker,
  installInputModality,
  installLinkInterception,
} from "./documentBehaviours";

let shell: FakeShell;
let removers: (() => void)[] = [];
const written: string[] = [];
let clipboardFailure: Error | null = null;

function stubClipboard(present: boolean): void {
  const clipboard = present
    ? {
        writeText: async (text: string) => {
          if (clipboardFailure) throw clipboardFailure;
          written.push(text);
        },
      }
    : undefined;
  Object.defineProperty(navigator, "clipboard", { value: clipboard, configurable: true });
}

const click = (element: Element) => {
  const event = new MouseEvent("click", { bubbles: true, cancelable: true });
  element.dispatchEvent(event);
  return event;
};

beforeEach(() => {
  shell = new FakeShell().on("plugin:shell|open", () => null).on("plugin:window|is_focused", () => true);
  installBridge();
  written.length = 0;
  clipboardFailure = null;
  stubClipboard(true);
});

afterEach(async () => {
  vi.useRealTimers();
  for (const remove of removers) remove();
  removers = [];
  document.body.innerHTML = "";
  await shell.drain();
  FakeShell.uninstall();
  useToastStore.setState({ toasts: [] });
});

describe("links", () => {
  it.each([
    ["an https link opens in the browser", "https://example.com/docs", ["https://example.com/docs"]],
    ["an http link opens in the browser", "HTTP://example.com", ["HTTP://example.com"]],
    ["a relative link is refused", "../notes.md", []],
    ["a file link is refused", "file:///etc/passwd", []],
    ["a script link is refused", "javascript:alert(1)", []],
    ["an anchor in the page is refused", "#top", []],
  ])("%s, and never navigates the window", async (_case, href, opened) => {
    removers.push(installLinkInterception(document));
    document.body.innerHTML = `<a href="${href}"><span>read</span></a>`;
    const event = click(document.querySelector("span")!);
    expect(event.defaultPrevented).toBe(true);
    await act(() => shell.settleBeforeAbsence());
    expect(shell.sent("plugin:shell|open").map((p) => p.args.path)).toEqual(opened);
  });

  it("leaves clicks outside links alone", () => {
    removers.push(installLinkInterception(document));
    document.body.innerHTML = `<a name="plain">not a link</a><button>b</button>`;
    expect(click(document.querySelector("a")!).defaultPrevented).toBe(false);
    expect(click(document.querySelector("button")!).defaultPrevented).toBe(false);
  });
});

describe("copy buttons", () => {
  it("copy their own source, else the block's, else the block's code, and show it for a moment", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    removers.push(installCopyButtons(document));
    document.body.innerHTML = `
      <button id="own" data-copy data-source="npm test"><i>copy</i></button>
      <div class="code-block" data-source="raw source"><button id="block" data-copy></button><code>rendered</code></div>
      <div class="code-block"><button id="code" data-copy></button><code>let x = 1;</code></div>`;
    const own = document.getElementById("own")!;
    for (const target of [
      own.querySelector("i")!,
      document.getElementById("block")!,
      document.getElementById("code")!,
    ]) {
      click(target);
      await act(async () => {});
    }
    expect(written).toEqual(["npm test", "raw source", "let x = 1;"]);
    expect(own.getAttribute("data-state")).toBe("copied");

    // A second click restarts the time.
    await act(async () => vi.advanceTimersByTime(COPIED_MS - 100));
    click(own);
    await act(async () => {});
    await act(async () => vi.advanceTimersByTime(COPIED_MS - 100));
    expect(own.getAttribute("data-state")).toBe("copied");
    await act(async () => vi.advanceTimersByTime(100));
    expect(own.hasAttribute("data-state")).toBe(false);
  });

  it("stay as they are when the copy fails", async () => {
    clipboardFailure = new Error("write failed");
    removers.push(installCopyButtons(document));
    document.body.innerHTML = `<button data-copy data-source="x"></button>`;
    click(document.querySelector("button")!);
    await act(async () => {});
    expect(document.querySelector("button")!.hasAttribute("data-state")).toBe(false);
  });
});

describe("the clipboard", () => {
  const toasts = () =>
    useToastStore
      .getState()
      .toasts.map((t) => ({ message: t.message, variant: t.variant, persistent: t.persistent ?? false }));

  it("tells of success only when asked to", async () => {
    expect(await copyToClipboard("a")).toBe(true);
    expect(await copyToClipboard("b", "Branch name copied")).toBe(true);
    expect(toasts()).toEqual([{ message: "Branch name copied", variant: "success", persistent: false }]);
  });

  it.each([
    ["without a clipboard", () => stubClipboard(false), COPY_FAILED, false],
    ["on another failure", () => (clipboardFailure = new Error("busy")), COPY_FAILED, false],
    [
      "on a permission refusal",
      () => (clipboardFailure = new DOMException("denied", "NotAllowedError")),
      COPY_BLOCKED,
      true,
    ],
  ])("shows an error %s", async (_case, arrange, message, persistent) => {
    arrange();
    expect(await copyToClipboard("text")).toBe(false);
    expect(toasts()).toEqual([{ message, variant: "error", persistent }]);
  });

  it("retries a refused copy from the toast's action", async () => {
    clipboardFailure = new DOMException("denied", "NotAllowedError");
    await copyToClipboard("secret", "Copied");
    const [toast] = useToastStore.getState().toasts;
    expect(toast.action?.label).toBe("Retry");
    clipboardFailure = null;
    toast.action!.onClick();
    await act(async () => {});
    expect(written).toEqual(["secret"]);
    expect(useToastStore.getState().toasts.at(-1)?.message).toBe("Copied");
  });
});

describe("the idle marker", () => {
  const idle = () => document.documentElement.hasAttribute("data-app-idle");
  const setHidden = (hidden: boolean) => {
    Object.defineProperty(document, "hidden", { value: hidden, configurable: true });
    document.dispatchEvent(new Event("visibilitychange"));
  };

  afterEach(() => {
    Object.defineProperty(document, "hidden", { value: false, configurable: true });
  });

  it("starts from the window's focus, follows focus and visibility, and goes with the root", async () => {
    shell.on("plugin:window|is_focused", () => false);
    const remove = installIdleMarker(window);
    await waitFor(() => expect(idle()).toBe(true));
    window.dispatchEvent(new Event("focus"));
    expect(idle()).toBe(false);
    setHidden(true);
    expect(idle()).toBe(true);
    setHidden(false);
    expect(idle()).toBe(false);
    window.dispatchEvent(new Event("blur"));
    expect(idle()).toBe(true);
    remove();
    expect(idle()).toBe(false);
  });

  it("trusts a focus event over an answer that comes after it", async () => {
    shell.on("plugin:window|is_focused", () => false);
    removers.push(installIdleMarker(window));
    window.dispatchEvent(new Event("focus"));
    await shell.settleBeforeAbsence();
    expect(idle()).toBe(false);
  });
});

describe("the marker of the last input", () => {
  it("says keys after a key press and pointer after a press, so a dialog's control focused by script shows its ring", () => {
    const remove = installInputModality(document);
    const root = document.documentElement;
    document.body.innerHTML = "<button>Close</button>";
    const close = document.querySelector("button")!;
    fireEvent.keyDown(document.body, { key: "?", shiftKey: true });
    expect(root.getAttribute("data-input")).toBe("keys");
    fireEvent.pointerDown(close);
    expect(root.getAttribute("data-input")).toBe("pointer");
    fireEvent.keyDown(close, { key: "Tab" });
    expect(root.getAttribute("data-input")).toBe("keys");
    remove();
    expect(root.hasAttribute("data-input")).toBe(false);
    document.body.innerHTML = "";
  });
});
