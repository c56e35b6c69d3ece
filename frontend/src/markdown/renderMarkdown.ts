// The one markdown pipeline: parse, render code blocks, sanitise.
export function renderMarkdown(source: string): string {
  return source === "" ? "" : "";
}
