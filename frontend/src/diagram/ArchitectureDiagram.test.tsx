// The architecture diagram: its states, the zoom's bounds, fullscreen, and renders that arrive late.
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ArchitectureDiagram } from "./ArchitectureDiagram";
import { setMermaidLoader, type MermaidRenderer } from "./renderMermaid";
import { zoomIn, zoomOut } from "./diagramZoom";

type Pending = { source: string; resolve: (svg: string) => void; reject: (error: unknown) => void };
let pending: Pending[];

beforeEach(() => {
  pending = [];
  const renderer: MermaidRenderer = {
    initialize: () => {},
    render: (_id, source) =>
      new Promise((resolve, reject) => pending.push({ source, resolve: (svg) => resolve({ svg }), reject })),
  };
  setMermaidLoader(async () => renderer);
  vi.spyOn(console, "warn").mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  setMermaidLoader(null);
});

const settleRender = async (index: number, outcome: { svg: string } | { error: unknown }) => {
  await vi.waitFor(() => expect(pending.length).toBeGreaterThan(index));
  await act(async () => {
    if ("svg" in outcome) pending[index]!.resolve(outcome.svg);
    else pending[index]!.reject(outcome.error);
  });
};

describe("diagram zoom", () => {
  it("reaches 2 after six steps in from the start and stops at the bounds", () => {
    let zoom = 0.5;
    for (let step = 0; step < 6; step++) zoom = zoomIn(zoom);
    expect(zoom).toBe(2);
    for (let step = 0; step < 6; step++) zoom = zoomIn(zoom);
    expect(zoom).toBe(3);
    for (let step = 0; step < 20; step++) zoom = zoomOut(zoom);
    expect(zoom).toBe(0.25);
  });
});

describe("ArchitectureDiagram", () => {
  it("shows nothing for a blank source", () => {
    const { container } = render(<ArchitectureDiagram diagram={"  \n"} />);
    expect(container.innerHTML).toBe("");
  });

  it("renders the repaired source, zooms within its bounds and resets", async () => {
    render(<ArchitectureDiagram diagram={"flowchart TD\n  A[Start (v2)] --> B"} />);
    expect(screen.getByText("Rendering diagram...")).toBeTruthy();
    await settleRender(0, { svg: '<svg data-drawn="yes"></svg>' });
    expect(pending[0]!.source).toBe('flowchart TD\n  A["Start (v2)"] --> B');
    const canvas = screen.getByTestId("arch-mermaid-hero");
    expect(canvas.querySelector("svg[data-drawn='yes']")).toBeTruthy();
    expect(canvas.style.getPropertyValue("--arch-canvas-width")).toBe("50%");

    const zoomInButton = screen.getByRole("button", { name: "Zoom in" });
    for (let step = 0; step < 12; step++) fireEvent.click(zoomInButton);
    expect(screen.getByRole("button", { name: "Reset zoom 300%" }).textContent).toBe("300%");
    expect(zoomInButton.hasAttribute("disabled")).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: /^Reset zoom/ }));
    expect(canvas.style.getPropertyValue("--arch-canvas-width")).toBe("50%");
    fireEvent.click(screen.getByRole("button", { name: "Zoom out" }));
    expect(screen.getByRole("button", { name: "Zoom out" }).hasAttribute("disabled")).toBe(true);
  });

  it("leaves fullscreen on Escape or a click on the backdrop, and ignores Escape outside it", async () => {
    render(<ArchitectureDiagram diagram="graph LR\n  A --> B" />);
    await settleRender(0, { svg: "<svg></svg>" });
    fireEvent.keyDown(window, { key: "Escape" });
    fireEvent.click(screen.getByRole("button", { name: "View fullscreen" }));
    expect(screen.getByRole("figure").getAttribute("data-fullscreen")).toBe("true");
    fireEvent.keyDown(window, { key: "Escape" });
    expect(screen.getByRole("button", { name: "View fullscreen" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "View fullscreen" }));
    fireEvent.click(screen.getByTestId("arch-diagram-backdrop"));
    expect(screen.getByRole("figure").getAttribute("data-fullscreen")).toBeNull();
  });

  it.each([
    ["the renderer's message", new Error("Parse error on line 2"), "Parse error on line 2"],
    ["a fixed text for a blank message", new Error("  "), "Mermaid render failed"],
  ])("shows a failed render with %s", async (_name, error, shown) => {
    render(<ArchitectureDiagram diagram="graph LR\n  A -->" />);
    await settleRender(0, { error });
    const status = screen.getByRole("status");
    expect(status.textContent).toContain("Diagram could not be rendered");
    expect(status.textContent).toContain("The architecture summary and scorecard below are unaffected.");
    expect(status.querySelector("code")!.textContent).toBe(shown);
  });

  it("fits the view box to the drawing once it lies in the page", async () => {
    // The test page lays nothing out; the browser's measure of the drawing is given here.
    const proto = SVGElement.prototype as unknown as { getBBox?: () => DOMRect };
    proto.getBBox = () => ({ x: 10, y: 20, width: 100, height: 50 }) as DOMRect;
    try {
      render(<ArchitectureDiagram diagram="graph LR\n  A --> B" />);
      await settleRender(0, { svg: '<svg viewBox="-92 -92 40 400"><g></g></svg>' });
      expect(screen.getByTestId("arch-mermaid-hero").querySelector("svg")!.getAttribute("viewBox")).toBe("2 12 116 66");
    } finally {
      delete proto.getBBox;
    }
  });

  it("drops a render for a source it no longer shows", async () => {
    const { rerender } = render(<ArchitectureDiagram diagram="graph LR\n  A --> B" />);
    await vi.waitFor(() => expect(pending).toHaveLength(1));
    rerender(<ArchitectureDiagram diagram="graph LR\n  C --> D" />);
    await settleRender(1, { svg: '<svg data-source="new"></svg>' });
    await act(async () => pending[0]!.resolve('<svg data-source="old"></svg>'));
    expect(screen.getByTestId("arch-mermaid-hero").querySelector("svg")!.getAttribute("data-source")).toBe("new");
  });
});
