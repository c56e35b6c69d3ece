// The one Mermaid render operation: the renderer loads on first use, every
// render gets its own ids, and its scratch elements are always removed.
import { repairFlowchart } from "./repairFlowchart";

export interface MermaidRenderer {
  initialize(config: Record<string, unknown>): void;
  render(id: string, source: string): Promise<{ svg: string }>;
}

type Loader = () => Promise<MermaidRenderer>;

const loadMermaid: Loader = async () => (await import("mermaid")).default as unknown as MermaidRenderer;

// Labels are drawn as SVG text: labels laid out as HTML inside the app's page were measured at the
// page's size, which spread a three-node chart over thousands of pixels.
const RENDER_CONFIG = {
  startOnLoad: false,
  securityLevel: "strict",
  theme: "dark",
  suppressErrorRendering: true,
  htmlLabels: false,
  flowchart: { htmlLabels: false },
} as const;

let loader: Loader = loadMermaid;
let loaded: Promise<MermaidRenderer> | null = null;
let renderCount = 0;

/** Replaces how the renderer is loaded (the browser-free test runner has no layout engine). */
export function setMermaidLoader(next: Loader | null): void {
  loader = next ?? loadMermaid;
  loaded = null;
}

export async function renderMermaid(prefix: string, source: string): Promise<string> {
  if (!loaded) {
    loaded = loader();
    // A failed load is tried again by the next render.
    loaded.catch(() => (loaded = null));
  }
  const renderer = await loaded;
  renderer.initialize({ ...RENDER_CONFIG });
  renderCount += 1;
  const id = `${prefix}-${renderCount}`;
  try {
    const { svg } = await renderer.render(id, repairFlowchart(source));
    return svg;
  } finally {
    document.getElementById(`d${id}`)?.remove();
    document.getElementById(id)?.remove();
  }
}
