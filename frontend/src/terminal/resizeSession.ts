// Sends a terminal size to a session only when it changed for that session.
// One path on every platform: sending a size twice per fit made agents redraw on
// every step of a divider drag.
import { ptyResize } from "../commands/api/sessions";

const lastSent = new Map<string, { cols: number; rows: number }>();

export function resizeSession(sessionId: string, cols: number, rows: number): void {
  const last = lastSent.get(sessionId);
  if (last && last.cols === cols && last.rows === rows) return;
  lastSent.set(sessionId, { cols, rows });
  ptyResize(sessionId, cols, rows).catch(() => {});
}

export function forgetSessionSize(sessionId: string): void {
  lastSent.delete(sessionId);
}
