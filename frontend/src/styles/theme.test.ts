// The theme: every token a rule names exists, and the document-wide motion rules hold.
import { afterEach, describe, expect, it } from "vitest";
import globalCss from "./global.css?raw";
import tokensCss from "./tokens.css?raw";

// Custom properties that scripts set on elements at run time; rules name them with a fallback.
const RUNTIME_PROPERTIES = new Set([
  "sidebar-width",
  "split-percent",
  "split-container-top",
  "idle-stage-color",
  "mockup-height",
  "content-height",
  "vp-top",
  "vp-left",
  "vp-width",
  "vp-height",
  "scroll-y",
  "pin-x",
  "pin-y",
  "surface-left",
  "surface-top",
  "arch-canvas-width",
  "reverted-stage-color",
  "foreign-stage-color",
  "first-run-progress",
  "sample-fill",
  "memory-unlock-progress",
  "tracker-dot",
  "spinner-angle",
  "spinner-track",
]);

const styleSheets = import.meta.glob("../**/*.css", { query: "?raw", import: "default", eager: true }) as Record<string, string>;

function declaredTokens(): Set<string> {
  return new Set([...tokensCss.matchAll(/^\s*--([a-z0-9-]+)\s*:/gm)].map((m) => m[1]));
}

function install(css: string): HTMLStyleElement {
  const style = document.createElement("style");
  style.textContent = css;
  document.head.appendChild(style);
  return style;
}

afterEach(() => {
  document.head.innerHTML = "";
  document.body.innerHTML = "";
  document.documentElement.removeAttribute("data-app-idle");
});

describe("theme tokens", () => {
  it("defines every token that a style rule refers to", () => {
    const tokens = declaredTokens();
    const unknown: string[] = [];
    // The component modules must be read too, not only the global sheets.
    expect(Object.entries(styleSheets).some(([file, css]) => file.endsWith(".module.css") && css.includes("var(--"))).toBe(true);
    for (const [file, css] of Object.entries(styleSheets)) {
      for (const [, name] of css.matchAll(/var\(--([a-z0-9-]+)/g)) {
        if (!tokens.has(name) && !RUNTIME_PROPERTIES.has(name)) unknown.push(`${file}: --${name}`);
      }
    }
    expect(unknown).toEqual([]);
  });

  it.each([
    ["surface-base", "var(--stone-950)"],
    ["stone-950", "#0c0c0f"],
    ["text-secondary", "var(--stone-400)"],
    ["z-toast", "500"],
    ["duration-attention-pulse", "2.2s"],
    ["badge-bg-review", "rgba(245, 158, 11, 0.15)"],
  ])("--%s is %s", (name, value) => {
    install(tokensCss);
    expect(getComputedStyle(document.documentElement).getPropertyValue(`--${name}`).trim()).toBe(value);
  });
});

/** The token's colour as [r, g, b], following var() references through the sheet. */
function tokenColour(name: string, declarations: Map<string, string>): [number, number, number] {
  const value = declarations.get(name);
  if (value === undefined) throw new Error(`--${name} is not declared`);
  const reference = /^var\(--([a-z0-9-]+)\)$/.exec(value);
  if (reference) return tokenColour(reference[1], declarations);
  const hex = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(value);
  if (!hex) throw new Error(`--${name} is not an opaque colour: ${value}`);
  return [hex[1], hex[2], hex[3]].map((part) => parseInt(part, 16)) as [number, number, number];
}

/** The contrast ratio of two opaque colours, as the accessibility guidelines define it. */
function contrast(a: [number, number, number], b: [number, number, number]): number {
  const luminance = (rgb: [number, number, number]) => {
    const [r, g, bl] = rgb.map((channel) => {
      const c = channel / 255;
      return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * bl;
  };
  const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (light + 0.05) / (dark + 0.05);
}

describe("text contrast", () => {
  const declarations = new Map([...tokensCss.matchAll(/^\s*--([a-z0-9-]+)\s*:\s*([^;]+);/gm)].map((m) => [m[1], m[2].trim()]));
  // Every colour that small text is set in, on every surface such text sits on (hover
  // and the amber row tint included, so a hovered or highlighted row still reads).
  // Disabled text is exempt, as the guidelines have it.
  const texts = ["text-primary", "text-secondary", "text-tertiary", "amber-400", "success", "warning", "error", "info", "diff-add", "diff-del"];
  const surfaces = ["surface-base", "surface-raised", "surface-overlay", "surface-hover", "amber-tint-row"];
  const pairs = texts.flatMap((text) => surfaces.map((surface) => [text, surface] as const));

  it.each(pairs)("--%s on --%s is at least 4.5:1", (text, surface) => {
    expect(contrast(tokenColour(text, declarations), tokenColour(surface, declarations))).toBeGreaterThanOrEqual(4.5);
  });

  it("keeps tertiary text quieter than secondary text", () => {
    const base = tokenColour("surface-base", declarations);
    expect(contrast(tokenColour("text-tertiary", declarations), base)).toBeLessThan(contrast(tokenColour("text-secondary", declarations), base) - 1);
  });
});

describe("document-wide motion rules", () => {
  it("pauses the skeleton animation while the root is idle, and resumes it after", () => {
    install(tokensCss + globalCss);
    const block = document.createElement("div");
    block.className = "skeleton-block";
    document.body.appendChild(block);
    document.documentElement.setAttribute("data-app-idle", "");
    expect(getComputedStyle(block).animationPlayState).toBe("paused");
    document.documentElement.removeAttribute("data-app-idle");
    expect(getComputedStyle(block).animationPlayState).not.toBe("paused");
  });

  it("shortens every animation and transition and runs it once under reduced motion", () => {
    const sheet = install(globalCss).sheet!;
    const media = [...sheet.cssRules].find(
      (rule): rule is CSSMediaRule => rule instanceof CSSMediaRule && rule.conditionText.includes("prefers-reduced-motion: reduce"),
    );
    expect(media).toBeDefined();
    const all = [...media!.cssRules].find((rule): rule is CSSStyleRule => rule instanceof CSSStyleRule && rule.selectorText.startsWith("*"));
    expect(all?.style.getPropertyValue("animation-duration")).toBe("0.01ms");
    expect(all?.style.getPropertyValue("transition-duration")).toBe("0.01ms");
    expect(all?.style.getPropertyValue("animation-iteration-count")).toBe("1");
  });
});
