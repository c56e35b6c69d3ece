// The toast viewport and the update notice, rendered over the real stores.
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installBridge } from "../bridge/bridge";
import { useAppStore } from "../stores/appStore";
import { useToastStore } from "../stores/toastStore";
import { useUpdaterStore } from "../stores/updaterStore";
import { FakeShell } from "../test/fakeShell";
import { Dialog } from "../ui/Dialog";
import { useKeepClearOfNotices } from "../ui/toastClearance";
import { EXIT_MS, ToastViewport } from "./ToastViewport";
import { UpdateNotice } from "./UpdateNotice";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  useToastStore.setState({ toasts: [] });
  useUpdaterStore.getState().reset();
  useAppStore.setState({ sidebarCollapsed: false, openTabs: [], activeTabId: null });
});

function Viewport() {
  const toasts = useToastStore((s) => s.toasts);
  return <ToastViewport toasts={toasts} onDismiss={useToastStore.getState().dismissToast} />;
}

describe("ToastViewport", () => {
  it("puts error toasts in the assertive region and the others in the polite one", () => {
    useToastStore.getState().addToast("Push failed", "error");
    useToastStore.getState().addToast("Saved", "info");
    render(<Viewport />);
    expect(screen.getByRole("alert").closest("[aria-live]")?.getAttribute("aria-live")).toBe("assertive");
    expect(screen.getByRole("status").closest("[aria-live]")?.getAttribute("aria-live")).toBe("polite");
    expect(screen.getByRole("region", { name: "Notifications" })).toBeTruthy();
  });

  it("lets a timed toast go after its duration and the exit", () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    useToastStore.getState().addToast("Settings saved", "success", 1_000);
    render(<Viewport />);
    act(() => vi.advanceTimersByTime(1_000));
    expect(screen.getByRole("status").closest("li")?.getAttribute("data-leaving")).toBe("true");
    act(() => vi.advanceTimersByTime(EXIT_MS));
    expect(useToastStore.getState().toasts).toEqual([]);
  });

  it("keeps a persistent toast until its action, and runs the action before it goes", () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const onClick = vi.fn();
    useToastStore
      .getState()
      .addPersistentToast({ message: "Sync failed", action: { label: "Open sync log", onClick } });
    render(<Viewport />);
    act(() => vi.advanceTimersByTime(60_000));
    expect(useToastStore.getState().toasts).toHaveLength(1);
    fireEvent.click(screen.getByRole("button", { name: "Open sync log" }));
    expect(onClick).toHaveBeenCalledTimes(1);
    act(() => vi.advanceTimersByTime(EXIT_MS));
    expect(useToastStore.getState().toasts).toEqual([]);
  });

  it("dismisses a persistent toast from its body or its close button", () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    useToastStore.getState().addPersistentToast({ message: "one" });
    useToastStore.getState().addPersistentToast({ message: "two" });
    render(<Viewport />);
    fireEvent.click(screen.getByText("one"));
    fireEvent.click(screen.getAllByRole("button", { name: "Dismiss notification" })[1]);
    act(() => vi.advanceTimersByTime(EXIT_MS));
    expect(useToastStore.getState().toasts).toEqual([]);
  });
});

describe("toasts beside an action bar", () => {
  function Bar({ top }: { top: number }) {
    const keepClear = useKeepClearOfNotices<HTMLElement>();
    return (
      <section
        aria-label="Your move"
        ref={(element) => {
          if (element)
            element.getBoundingClientRect = () => ({ top, bottom: top + 44, height: 44, width: 900 }) as DOMRect;
          keepClear(element);
        }}
      >
        <button type="button">Approve Initial Scope</button>
      </section>
    );
  }

  it("stand above the action bar at the window's foot while it is shown, and go back down when it goes", () => {
    useToastStore.getState().addPersistentToast({ message: "Sync paused — source code conflicts with origin" });
    const { rerender } = render(
      <>
        <Bar top={window.innerHeight - 75} />
        <Viewport />
      </>,
    );
    const region = screen.getByRole("region", { name: "Notifications" });
    expect(region.style.bottom).toBe("calc(75px + var(--space-2))");
    rerender(<Viewport />);
    expect(screen.getByRole("region", { name: "Notifications" }).style.bottom).toBe("");
  });
});

describe("toasts over an open dialog", () => {
  // A modal dialog stands in the top layer over the whole page: a toast outside it is hidden.
  it("stand inside the top dialog while one is open, and go back to the page when it closes", () => {
    const view = (settings: boolean, confirmation: boolean) => (
      <>
        <Dialog open={settings} onClose={() => {}} label="Settings">
          <Dialog open={confirmation} onClose={() => {}} label="Clear the cache?" />
        </Dialog>
        <Viewport />
      </>
    );
    useToastStore.getState().addToast("Cache cleared", "success");
    const { rerender } = render(view(true, false));
    const toastIn = () => screen.getByText("Cache cleared").closest("dialog")?.getAttribute("aria-label") ?? null;
    expect(toastIn()).toBe("Settings");
    rerender(view(true, true));
    expect(toastIn()).toBe("Clear the cache?");
    rerender(view(true, false));
    expect(toastIn()).toBe("Settings");
    rerender(view(false, false));
    expect(toastIn()).toBeNull();
    expect(screen.getByText("Cache cleared")).toBeTruthy();
  });
});

describe("UpdateNotice", () => {
  let shell: FakeShell;
  let offered: unknown;
  beforeEach(() => {
    shell = new FakeShell();
    installBridge();
    shell.on("plugin:updater|check", () => offered);
  });
  afterEach(() => FakeShell.uninstall());

  const update = (version: string, body: string | null = null) => ({
    rid: 1,
    currentVersion: "1.2.0",
    version,
    body,
    rawJson: {},
  });

  it("keeps the pill for a put-aside version and shows the card again for a newer one", async () => {
    offered = update("1.3.0", "notes");
    await useUpdaterStore.getState().check();
    render(<UpdateNotice />);
    expect(screen.getByText("Update available")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "View changelog" }));
    expect(useAppStore.getState().activeTabId).toBe("changelog");
    fireEvent.click(screen.getByRole("button", { name: "Dismiss update notice" }));
    await act(() => useUpdaterStore.getState().check());
    expect(screen.getByRole("button", { name: "Update v1.3.0 ready — open" })).toBeTruthy();
    offered = update("1.3.1");
    await act(() => useUpdaterStore.getState().check());
    expect(screen.getByText("Update available")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "View changelog" })).toBeNull();
  });

  it("shows a rail glyph in the collapsed sidebar, with a dot only for an update not put aside", async () => {
    offered = update("1.3.0");
    await useUpdaterStore.getState().check();
    useAppStore.setState({ sidebarCollapsed: true });
    render(<UpdateNotice />);
    expect(screen.getByTestId("update-dot")).toBeTruthy();
    act(() => useUpdaterStore.getState().defer());
    expect(screen.queryByTestId("update-dot")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Update v1.3.0 ready — expand sidebar" }));
    expect(useAppStore.getState().sidebarCollapsed).toBe(false);
  });

  it.each([
    [{ status: "downloading", downloadProgress: 42 }, "42%"],
    [{ status: "ready" }, "Reopening on the new version"],
    [{ status: "error", error: "signature mismatch" }, "signature mismatch"],
  ] as const)("shows %j", (state, text) => {
    useUpdaterStore.setState({ info: { version: "2.0.0", notes: null }, ...state });
    render(<UpdateNotice />);
    expect(screen.getByText(text)).toBeTruthy();
  });
});
