// The bridge's wire contract: message shape, reply order, exact errors, channels.
import { afterEach, describe, expect, it, vi } from "vitest";
import { FakeShell } from "../test/fakeShell";
import { BRIDGE_UNAVAILABLE, installBridge } from "./bridge";

afterEach(() => FakeShell.uninstall());

describe("bridge", () => {
  it("posts the token, a fresh id and the arguments as JSON text", () => {
    const shell = new FakeShell();
    shell.autoReply = false;
    const bridge = installBridge();
    void bridge.invoke("get_initial_path");
    void bridge.invoke("open_project", { path: "/repo" });
    expect(shell.posted.map((p) => p.raw)).toEqual([
      { token: shell.token, id: 1, cmd: "get_initial_path", args: "{}" },
      { token: shell.token, id: 2, cmd: "open_project", args: '{"path":"/repo"}' },
    ]);
  });

  it("tells the window's shell that it counts keys, and never counts the page's own", () => {
    const shell = new FakeShell();
    installBridge();
    expect(shell.keysReceived).toEqual([0]);
    document.body.dispatchEvent(new KeyboardEvent("keydown", { key: "a", bubbles: true }));
    expect(shell.keysReceived).toEqual([0]);
    expect(shell.posted).toEqual([]);
  });

  it("settles each call by its id, whatever the order of the replies", async () => {
    const shell = new FakeShell();
    shell.autoReply = false;
    const bridge = installBridge();
    const first = bridge.invoke("a");
    const second = bridge.invoke("b");
    const value = { nested: { list: [1, "two", null], empty: {} }, n: 1.5 };
    shell.deliver([
      { id: 2, ok: true, value },
      { id: 1, ok: false, error: "first failed" },
    ]);
    await expect(second).resolves.toEqual(value);
    await expect(first).rejects.toBe("first failed");
  });

  it.each([
    "Command plugin:fs|read not allowed by ACL",
    "plugin nope not found",
    "Command frobnicate not found",
    "ERR_SYNC_CONFLICT: main moved — rebase needed",
    "",
    "  padded \n text ",
  ])("rejects with the backend's error exactly: %j", async (error) => {
    const shell = new FakeShell();
    shell.autoReply = false;
    const call = installBridge().invoke("x");
    shell.deliver([{ id: 1, ok: false, error }]);
    await expect(call).rejects.toBe(error);
  });

  it("takes over the injected object: early items are drained and later ones reach it", async () => {
    const shell = new FakeShell();
    shell.autoReply = false;
    shell.deliver([{ event: "early", payload: 1 }]);
    const injected = (window as unknown as { __KORVANE_BRIDGE__: { pending: unknown[] } }).__KORVANE_BRIDGE__;
    expect(injected.pending).toHaveLength(1);
    const bridge = installBridge();
    expect(injected.pending).toHaveLength(0);
    const call = bridge.invoke("x");
    shell.deliver([{ id: 1, ok: true, value: "done" }]);
    await expect(call).resolves.toBe("done");
  });

  it("ignores malformed items and unknown ids but handles the rest of the batch", async () => {
    const shell = new FakeShell();
    shell.autoReply = false;
    const bridge = installBridge();
    const call = bridge.invoke("x");
    shell.deliver([
      null,
      7,
      "text",
      { id: 99, ok: true, value: 1 },
      { id: 1 },
      { channel: 5, message: 1 },
      { id: 1, ok: true, value: 42 },
    ]);
    await expect(call).resolves.toBe(42);
    bridge.receive("not an array");
  });

  it("refuses calls outside the app window", async () => {
    FakeShell.uninstall();
    await expect(installBridge().invoke("get_initial_path")).rejects.toBe(BRIDGE_UNAVAILABLE);
  });

  it("rejects, without posting, arguments that cannot be serialised", async () => {
    const shell = new FakeShell();
    const bridge = installBridge();
    await expect(bridge.invoke("x", { big: BigInt(1) })).rejects.toMatch(/^Failed to send x: /);
    expect(shell.posted).toEqual([]);
  });

  it("delivers channel messages in order and drops them once the channel closes", () => {
    new FakeShell();
    const bridge = installBridge();
    const channel = bridge.channel<number>();
    const seen: number[] = [];
    channel.onmessage = (n) => seen.push(n);
    expect(JSON.stringify({ onEvent: channel })).toBe(`{"onEvent":"__CHANNEL__:${channel.id}"}`);
    bridge.receive([
      { channel: channel.id, message: 1 },
      { channel: channel.id, message: 2 },
    ]);
    bridge.closeChannel(channel);
    bridge.receive([{ channel: channel.id, message: 3 }]);
    expect(seen).toEqual([1, 2]);
  });
});

describe("bridge over the test server's http transport", () => {
  class FakeEventSource {
    static last: FakeEventSource | null = null;
    onmessage: ((event: MessageEvent<string>) => void) | null = null;
    constructor(readonly url: string) {
      FakeEventSource.last = this;
    }
    push(data: string) {
      this.onmessage?.({ data } as MessageEvent<string>);
    }
  }

  function httpHost(answer: (body: Record<string, unknown>) => Response | Promise<Response>) {
    const posted: { url: string; init: RequestInit }[] = [];
    const host = {
      __KORVANE_TEST_BRIDGE__: { baseUrl: "http://127.0.0.1:4000/", token: "t0k" },
      fetch: async (url: string, init: RequestInit) => {
        posted.push({ url, init });
        return answer(JSON.parse(String(init.body)));
      },
      EventSource: FakeEventSource,
    };
    return { host: host as unknown as Window, posted };
  }

  it("posts the call with the run's token and settles it with the server's reply item", async () => {
    const { host, posted } = httpHost((body) => Response.json({ id: body.id, ok: true, value: { echoed: body.args } }));
    const bridge = installBridge(host as never);
    await expect(bridge.invoke("open_project", { path: "/repo" })).resolves.toEqual({ echoed: { path: "/repo" } });
    expect(posted[0].url).toBe("http://127.0.0.1:4000/__ipc/invoke");
    expect(posted[0].init.headers).toEqual({ Authorization: "Bearer t0k", "Content-Type": "application/json" });
    expect(JSON.parse(String(posted[0].init.body))).toEqual({ id: 1, cmd: "open_project", args: { path: "/repo" } });
    expect(FakeEventSource.last?.url).toBe("http://127.0.0.1:4000/__ipc/events?token=t0k");
  });

  it.each([
    [
      "a backend error, exactly",
      () => Response.json({ id: 1, ok: false, error: "Command x not allowed by ACL" }),
      "Command x not allowed by ACL",
    ],
    ["a refused request", () => new Response("", { status: 401 }), "Failed to send x: HTTP 401 "],
    ["a dead server", () => Promise.reject(new Error("connection refused")), "Failed to send x: connection refused"],
  ])("rejects on %s", async (_name, answer, error) => {
    const { host } = httpHost(answer as () => Response);
    await expect(installBridge(host as never).invoke("x")).rejects.toBe(error);
  });

  it("hands streamed events to the page's listeners and skips malformed ones", async () => {
    const { host } = httpHost((body) => Response.json({ id: body.id, ok: true, value: 7 }));
    const bridge = installBridge(host as never);
    const seen: unknown[] = [];
    await bridge.listen("pty:output", ({ payload }) => seen.push(payload));
    FakeEventSource.last?.push("not json");
    FakeEventSource.last?.push(JSON.stringify({ event: "pty:output", payload: { data: "aGk=" } }));
    expect(seen).toEqual([{ data: "aGk=" }]);
  });

  it("says loudly that there is no backend bridge when neither transport is there", async () => {
    const errors: unknown[] = [];
    const spy = vi.spyOn(console, "error").mockImplementation((...args) => void errors.push(args.join(" ")));
    await expect(installBridge({} as never).invoke("x")).rejects.toBe(BRIDGE_UNAVAILABLE);
    expect(String(errors[0])).toContain("no backend bridge");
    spy.mockRestore();
  });
});
