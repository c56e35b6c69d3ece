// Typed input reaches each session in the order it was typed. Every keystroke is
// its own command, and commands may be answered in any order (the window runs
// them on a pool of workers), so at most one write per session is in flight;
// text typed meanwhile waits behind it and goes as one write.
type Send = (sessionId: string, text: string) => Promise<unknown>;

interface Waiter {
  resolve: () => void;
  reject: (error: unknown) => void;
}

interface SessionQueue {
  pending: string;
  waiters: Waiter[];
}

export function createInputQueue(send: Send): (sessionId: string, text: string) => Promise<void> {
  const queues = new Map<string, SessionQueue>();

  async function drain(sessionId: string, queue: SessionQueue): Promise<void> {
    while (queue.pending !== "") {
      const text = queue.pending;
      const waiters = queue.waiters;
      queue.pending = "";
      queue.waiters = [];
      try {
        await send(sessionId, text);
        for (const waiter of waiters) waiter.resolve();
      } catch (error) {
        for (const waiter of waiters) waiter.reject(error);
      }
    }
    queues.delete(sessionId);
  }

  return (sessionId, text) =>
    new Promise<void>((resolve, reject) => {
      if (text === "") return resolve();
      const queued = queues.get(sessionId);
      if (queued) {
        queued.pending += text;
        queued.waiters.push({ resolve, reject });
        return;
      }
      const queue: SessionQueue = { pending: text, waiters: [{ resolve, reject }] };
      queues.set(sessionId, queue);
      void drain(sessionId, queue);
    });
}
