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
