// The words the reverted and active-elsewhere views put beside a task: how long ago it was
// reverted, when exactly, and where in the pipeline it stood.
import { isStage, stageLabel } from "../../tasks/stages";

const MINUTE = 60_000;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;

function count(n: number, unit: string): string {
  return n === 1 ? `1 ${unit} ago` : `${n} ${unit}s ago`;
}

/** A past moment as "just now", "<n> minutes ago" … "<n> days ago", whole units rounded down. */
export function ageText(elapsedMs: number): string {
  const elapsed = Math.max(0, elapsedMs);
  if (elapsed < MINUTE) return "just now";
  if (elapsed < HOUR) return count(Math.floor(elapsed / MINUTE), "minute");
  if (elapsed < DAY) return count(Math.floor(elapsed / HOUR), "hour");
  return count(Math.floor(elapsed / DAY), "day");
}

/** The moment a text names, or null when it is missing or unreadable. */
export function readTime(value: string | null | undefined): Date | null {
  if (typeof value !== "string" || value.trim() === "") return null;
  const time = new Date(value);
  return Number.isNaN(time.getTime()) ? null : time;
}

/** "<abbreviated month day, year> · <HH:MM>" on a 24-hour clock, in the user's locale. */
export function dateTimeText(time: Date, locale?: string): string {
  const date = time.toLocaleDateString(locale, { month: "short", day: "numeric", year: "numeric" });
  const clock = time.toLocaleTimeString(locale, { hour: "2-digit", minute: "2-digit", hourCycle: "h23" });
  return `${date} · ${clock}`;
}

/** "Phase <n> of <total>" for an implementation task that has phases; null otherwise. */
export function phaseLine(stage: string, phase: number | undefined, totalPhases: number | undefined): string | null {
  if (stage !== "implementation" || typeof totalPhases !== "number" || totalPhases <= 0) return null;
  const approved = typeof phase === "number" && phase > 0 ? Math.floor(phase) : 0;
  return `Phase ${Math.min(approved + 1, totalPhases)} of ${totalPhases}`;
}

/** The stage's colour swatch, only for a stage of the pipeline. */
export function stageColor(stage: string): string | undefined {
  return isStage(stage) ? `var(--stage-${stage})` : undefined;
}

export { stageLabel };
