// Input order per session whatever order the writes are answered in.
import { describe, expect, it } from "vitest";
import { createInputQueue } from "./inputQueue";

interface Call {
  sessionId: string;
  text: string;
  settle: (error?: string) => void;
}

function recordingSend() {
  const calls: Call[] = [];
  let inFlight = 0;
  let mostInFlight = 0;
  const send = (sessionId: string, text: string) =>
    new Promise<void>((resolve, reject) => {
      inFlight += 1;
      mostInFlight = Math.max(mostInFlight, inFlight);
      calls.push({
        sessionId,
        text,
        settle: (error) => {
          inFlight -= 1;
          if (error === undefined) resolve();
          else reject(error);
        },
      });
    });
  return { calls, send, mostInFlight: () => mostInFlight };
}

const tick = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

describe("createInputQueue", () => {
  it("sends one write per session at a time and joins what was typed meanwhile, in order", async () => {
    const { calls, send, mostInFlight } = recordingSend();
    const write = createInputQueue(send);
    const done = [write("s1", "l"), write("s1", "s"), write("s1", " -"), write("s1", "la\r")];
    await tick();
    expect(calls.map((c) => c.text)).toEqual(["l"]);
    calls[0].settle();
    await tick();
    expect(calls.map((c) => c.text)).toEqual(["l", "s -la\r"]);
    calls[1].settle();
    await Promise.all(done);
    expect(mostInFlight()).toBe(1);
  });

  it("keeps sessions apart: one session's slow write holds up no other", async () => {
    const { calls, send } = recordingSend();
    const write = createInputQueue(send);
    void write("s1", "a");
    const other = write("s2", "b");
    await tick();
    expect(calls.map((c) => [c.sessionId, c.text])).toEqual([
      ["s1", "a"],
      ["s2", "b"],
    ]);
    calls[1].settle();
    await other;
    calls[0].settle();
  });

  it("rejects the writes whose text failed, and goes on with text typed after them", async () => {
    const { calls, send } = recordingSend();
    const write = createInputQueue(send);
    const first = write("s1", "x");
    const second = write("s1", "y");
    await tick();
    calls[0].settle("Session not found: s1");
    await expect(first).rejects.toBe("Session not found: s1");
    await tick();
    expect(calls[1].text).toBe("y");
    calls[1].settle();
    await expect(second).resolves.toBeUndefined();
    const empty = write("s1", "");
    await expect(empty).resolves.toBeUndefined();
    expect(calls).toHaveLength(2);
  });
});
