// The designer's mockup pages, each read once per application session and shared by every frame
// that shows it; a read that failed is tried again the next time it is asked for.
import { readDesignMockup } from "../../commands/api/backlog";
import measureScriptUrl from "./mockupMeasure.js?url";
import { onTaskTabReleased } from "../../events/taskTabReleases";

const cached = new Map<string, string>();
const pending = new Map<string, Promise<string>>();
const key = (taskId: string, filename: string) => `${taskId}/${filename}`;

export const cachedMockup = (taskId: string, filename: string): string | undefined => cached.get(key(taskId, filename));

export function loadMockup(taskId: string, filename: string): Promise<string> {
  const id = key(taskId, filename);
  const known = cached.get(id);
  if (known !== undefined) return Promise.resolve(known);
  const running = pending.get(id);
  if (running) return running;
  const load = readDesignMockup(taskId, filename).then(
    (html) => {
      const text = typeof html === "string" ? html : String(html ?? "");
      cached.set(id, text);
      pending.delete(id);
      return text;
    },
    (error: unknown) => {
      pending.delete(id);
      throw error;
    },
  );
  pending.set(id, load);
  return load;
}

/** Forgets one task's read mockups as its page closes; a read under way still lands. */
export function forgetTaskMockups(taskId: string): void {
  for (const id of cached.keys()) if (id.startsWith(`${taskId}/`)) cached.delete(id);
}

onTaskTabReleased(({ taskId }) => forgetTaskMockups(taskId));

export function clearMockupCache(): void {
  cached.clear();
  pending.clear();
}

/**
 * The mockup with the height reporter added. The reporter is a file of the application, not inline
 * text: the frame inherits the page's content policy, which runs no inline script (nor any the designer wrote).
 */
export function withMeasuringScript(html: string, scriptUrl: string = absoluteScriptUrl()): string {
  const tag = `<script src="${scriptUrl.replace(/"/g, "&quot;")}"></script>`;
  const at = html.search(/<\/body>/i);
  return at < 0 ? html + tag : html.slice(0, at) + tag + html.slice(at);
}

function absoluteScriptUrl(): string {
  try {
    return new URL(measureScriptUrl, window.location.href).href;
  } catch {
    return measureScriptUrl;
  }
}
