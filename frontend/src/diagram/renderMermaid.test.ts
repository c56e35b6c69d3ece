// The one render operation: one shared load, a fresh id per render, and no scratch left behind.
import { afterEach, describe, expect, it } from "vitest";
import { renderMermaid, setMermaidLoader, type MermaidRenderer } from "./renderMermaid";

afterEach(() => setMermaidLoader(null));

function scratchRenderer(outcome: (id: string) => Promise<{ svg: string }>) {
  const calls: { id: string; source: string; config: Record<string, unknown> }[] = [];
  let config: Record<string, unknown> = {};
  const renderer: MermaidRenderer = {
    initialize: (next) => {
      config = next;
    },
    render: (id, source) => {
      calls.push({ id, source, config });
      // The renderer's habit: scratch elements under the id and "d" + id.
      for (const scratch of [id, `d${id}`]) {
        const element = document.createElement("div");
        element.id = scratch;
        document.body.append(element);
      }
      return outcome(id);
    },
  };
  return { renderer, calls };
}

describe("renderMermaid", () => {
  it("loads once, initialises strictly before each render, and gives every render its own id", async () => {
    let loads = 0;
    const { renderer, calls } = scratchRenderer(async (id) => ({ svg: `<svg id="${id}-out"></svg>` }));
    setMermaidLoader(async () => {
      loads++;
      return renderer;
    });
    const [first, second] = await Promise.all([
      renderMermaid("arch", "graph TD\n  A[a, b]"),
      renderMermaid("arch", "graph TD\n  A"),
    ]);
    expect(loads).toBe(1);
    expect(calls[0]!.id).not.toBe(calls[1]!.id);
    expect(calls.every((call) => call.id.startsWith("arch-"))).toBe(true);
    expect(calls[0]!.source).toBe('graph TD\n  A["a, b"]');
    expect(calls[0]!.config).toMatchObject({
      startOnLoad: false,
      securityLevel: "strict",
      theme: "dark",
      suppressErrorRendering: true,
      htmlLabels: false,
    });
    expect(first).toContain(`${calls[0]!.id}-out`);
    expect(second).toContain(`${calls[1]!.id}-out`);
    expect(document.body.children).toHaveLength(0);
  });

  it("removes the scratch of a failed render and passes its error on", async () => {
    const { renderer } = scratchRenderer(async () => {
      throw new Error("Parse error");
    });
    setMermaidLoader(async () => renderer);
    await expect(renderMermaid("check", "graph TD\n  A -->")).rejects.toThrow("Parse error");
    expect(document.body.children).toHaveLength(0);
  });

  it("tries the load again after a failed one", async () => {
    let loads = 0;
    const { renderer } = scratchRenderer(async () => ({ svg: "<svg></svg>" }));
    setMermaidLoader(async () => {
      if (++loads === 1) throw new Error("chunk failed to load");
      return renderer;
    });
    await expect(renderMermaid("arch", "graph TD")).rejects.toThrow("chunk failed to load");
    await expect(renderMermaid("arch", "graph TD")).resolves.toBe("<svg></svg>");
    expect(loads).toBe(2);
  });
});
