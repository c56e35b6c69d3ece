// A stand-in for the native shell in tests: injects the bridge object the way
// the real shell does, records every posted message and answers in batches.
import { act } from "@testing-library/react";
import type { OutgoingMessage } from "../bridge/bridge";

export type CommandBody = (args: Record<string, unknown>) => unknown;

export class CommandFailure {
  constructor(readonly error: unknown) {}
}

export interface Posted {
  id: number;
  cmd: string;
  args: Record<string, unknown>;
  raw: OutgoingMessage;
}

export class FakeShell {
  readonly token = "t0ken-" + Math.random().toString(36).slice(2);
  readonly posted: Posted[] = [];
  /** The key counts the page told, in order. */
  readonly keysReceived: number[] = [];
  readonly commands = new Map<string, CommandBody>();
  /** Event names that page listeners hold in the shell, by listener id. */
  readonly listeners = new Map<number, string>();
  autoReply = true;
  private nextListener = 100;
  private queue: unknown[] = [];
  private scheduled = false;

  constructor() {
    const injected = {
      token: this.token,
      pending: [] as unknown[],
      receive(items: unknown[]) {
        this.pending.push(...items);
      },
    };
    (window as unknown as Record<string, unknown>).__KORVANE_BRIDGE__ = injected;
    (window as unknown as Record<string, unknown>).webkit = {
      messageHandlers: { korvane: { postMessage: (message: OutgoingMessage) => this.onMessage(message) } },
    };
  }

  static uninstall(): void {
    delete (window as unknown as Record<string, unknown>).__KORVANE_BRIDGE__;
    delete (window as unknown as Record<string, unknown>).webkit;
  }

  on(cmd: string, body: CommandBody): this {
    this.commands.set(cmd, body);
    return this;
  }

  /** Hands one batch to the page exactly as the native side does. */
  deliver(items: unknown[]): void {
    const injected = (window as unknown as { __KORVANE_BRIDGE__?: { receive(items: unknown[]): void } })
      .__KORVANE_BRIDGE__;
    // A reply still queued when a test uninstalled the shell has nowhere to go.
    injected?.receive(items);
  }

  emit(event: string, payload: unknown): void {
    this.enqueue({ event, payload });
  }

  sent(cmd: string): Posted[] {
    return this.posted.filter((p) => p.cmd === cmd);
  }

  /** Waits until the page holds a listener for `event`: a listen still on its way would drop the event. */
  async listening(event: string, timeoutMs = 5000): Promise<void> {
    const deadline = Date.now() + timeoutMs;
    while (![...this.listeners.values()].includes(event)) {
      if (Date.now() > deadline) throw new Error(`no page listener for ${event}`);
      await new Promise((resolve) => setTimeout(resolve, 5));
    }
  }

  /**
   * Waits until the page has what it asked for: every reply and event the shell queued is handed
   * over, and React, given them, rendered and ran its effects without sending another command.
   * The mount and action helpers' wait for the loads a view makes. Commands held while `autoReply`
   * is off have no reply to wait for; a page that keeps sending past the limit fails the wait.
   */
  async quiet(timeoutMs = 10_000): Promise<void> {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const sentBefore = this.posted.length;
      // At least one turn: React work queued outside act (by a waitFor before this) runs in it
      // and what it schedules lands in act's queue, which act flushes before it returns.
      await act(async () => {
        do await nextTurn();
        while (this.scheduled);
      });
      if (!this.scheduled && this.posted.length === sentBefore) return;
      if (Date.now() > deadline) {
        const recent = this.posted.slice(sentBefore).map((posted) => posted.cmd);
        throw new Error(`the page was still sending after ${timeoutMs} ms: ${recent.join(", ")}`);
      }
    }
  }

  /**
   * Lets every queued answer land and the page act on it, then gives it a few turns more, so that a
   * test can then check that something did NOT happen: an absence has no moment to wait for, but
   * it is only worth checking once the answers that could have caused it are in. The wait is
   * bounded, so it never stands before a check that something did happen: wait on that with
   * waitFor or a findBy query.
   */
  async settleBeforeAbsence(): Promise<void> {
    await this.quiet();
    await this.fewTurns();
  }

  /** Lets replies still queued land before a test unmounts its view and removes the shell. */
  async drain(): Promise<void> {
    await this.fewTurns();
  }

  private async fewTurns(): Promise<void> {
    for (let i = 0; i < 5; i++) await nextTurn();
  }

  answer(cmd: string, args: Record<string, unknown>): { ok: true; value: unknown } | { ok: false; error: unknown } {
    if (cmd === "plugin:event|listen") {
      const id = this.nextListener++;
      this.listeners.set(id, String(args.event));
      return { ok: true, value: id };
    }
    if (cmd === "plugin:event|unlisten") {
      this.listeners.delete(Number(args.eventId));
      return { ok: true, value: null };
    }
    if (cmd === "plugin:event|emit") {
      // Page-originated events go back to the page only.
      queueMicrotask(() => this.enqueue({ event: args.event, payload: args.payload }));
      return { ok: true, value: null };
    }
    const body = this.commands.get(cmd);
    if (!body) return { ok: false, error: `Command ${cmd} not found` };
    try {
      const value = body(args);
      if (value instanceof CommandFailure) return { ok: false, error: value.error };
      return { ok: true, value: value === undefined ? null : value };
    } catch (error) {
      return { ok: false, error: String(error) };
    }
  }

  private onMessage(raw: OutgoingMessage): void {
    if (raw.token !== this.token) return;
    const args = JSON.parse(raw.args) as Record<string, unknown>;
    // The page's key count is the shell's input order's, unanswered and no command.
    if (raw.cmd === "korvane_keys_received") {
      this.keysReceived.push(Number(args.count));
      return;
    }
    this.posted.push({ id: raw.id, cmd: raw.cmd, args, raw });
    if (!this.autoReply) return;
    this.enqueue({ id: raw.id, ...this.answer(raw.cmd, args) });
  }

  private enqueue(item: unknown): void {
    this.queue.push(item);
    if (this.scheduled) return;
    this.scheduled = true;
    setTimeout(() => {
      this.scheduled = false;
      const batch = this.queue;
      this.queue = [];
      this.deliver(batch);
    }, 0);
  }
}

const nextTurn = () => new Promise((resolve) => setTimeout(resolve, 0));
