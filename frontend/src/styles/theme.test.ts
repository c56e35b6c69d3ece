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

const styleSheets = import.meta.glob("../**/*.css", { query: "?raw", import: "default", eager: true }) as Record<
  string,
  string
>;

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
    expect(
      Object.entries(styleSheets).some(([file, css]) => file.endsWith(".module.css") && css.includes("var(--")),
    ).toBe(true);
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
  const declarations = new Map(
    [...tokensCss.matchAll(/^\s*--([a-z0-9-]+)\s*:\s*([^;]+);/gm)].map((m) => [m[1], m[2].trim()]),
  );
  // Every colour that small text is set in, on every surface such text sits on (hover
  // and the amber row tint included, so a hovered or highlighted row still reads).
  // Disabled text is exempt, as the guidelines have it.
  const texts = [
    "text-primary",
    "text-secondary",
    "text-tertiary",
    "amber-400",
    "success",
    "warning",
    "error",
    "info",
    "diff-add",
    "diff-del",
  ];
  const surfaces = ["surface-base", "surface-raised", "surface-overlay", "surface-hover", "amber-tint-row"];
  const pairs = texts.flatMap((text) => surfaces.map((surface) => [text, surface] as const));

  it.each(pairs)("--%s on --%s is at least 4.5:1", (text, surface) => {
    expect(contrast(tokenColour(text, declarations), tokenColour(surface, declarations))).toBeGreaterThanOrEqual(4.5);
  });

  it("keeps tertiary text quieter than secondary text", () => {
    const base = tokenColour("surface-base", declarations);
    expect(contrast(tokenColour("text-tertiary", declarations), base)).toBeLessThan(
      contrast(tokenColour("text-secondary", declarations), base) - 1,
    );
  });
});

/** Each `var(--name, fallback)` of the sheet: the fallback text, or null when the use has none. */
function usesOf(css: string, name: string): (string | null)[] {
  const uses: (string | null)[] = [];
  const opener = `var(--${name}`;
  for (let at = css.indexOf(opener); at >= 0; at = css.indexOf(opener, at + 1)) {
    if (/[a-z0-9-]/.test(css[at + opener.length] ?? "")) continue;
    let depth = 0;
    let comma = -1;
    let end = at + 3;
    for (; end < css.length; end++) {
      const c = css[end];
      if (c === "(") depth++;
      else if (c === ")" && --depth === 0) break;
      else if (c === "," && depth === 1 && comma < 0) comma = end;
    }
    uses.push(comma < 0 ? null : css.slice(comma + 1, end).trim());
  }
  return uses;
}

describe("custom properties that scripts set", () => {
  // What a rule falls back to while the script has not set the property (yet); a fallback that is
  // another of these properties is followed to its own fallback.
  const fallbacks: Record<string, string[]> = {
    "sidebar-width": ["220px"],
    "split-percent": ["50%"],
    "split-container-top": ["0px"],
    "idle-stage-color": ["var(--stone-400)"],
    "content-height": ["480px", "100%"],
    "vp-top": ["0"],
    "vp-left": ["0"],
    "vp-width": ["100%"],
    "vp-height": ["100%"],
    "scroll-y": ["0px"],
    "pin-x": ["0"],
    "pin-y": ["0"],
    "surface-left": ["0"],
    "surface-top": ["0"],
    "arch-canvas-width": ["100%"],
    "reverted-stage-color": ["var(--stone-600)"],
    "foreign-stage-color": ["var(--stone-600)"],
    "first-run-progress": ["0%"],
    "sample-fill": ["0%"],
    "memory-unlock-progress": ["0%"],
    "tracker-dot": ["var(--text-tertiary)"],
  };
  const resolved = (fallback: string): string => {
    const nested = /^var\(--([a-z0-9-]+)\s*,\s*(.*)\)$/s.exec(fallback);
    return nested && nested[1] in fallbacks ? resolved(nested[2].trim()) : fallback;
  };

  it.each(Object.keys(fallbacks))(
    "every rule naming --%s gives the fallback it renders with before the script runs",
    (name) => {
      const wrong: string[] = [];
      let seen = 0;
      for (const [file, css] of Object.entries(styleSheets)) {
        for (const fallback of usesOf(css, name)) {
          seen++;
          if (fallback === null || !fallbacks[name].includes(resolved(fallback)))
            wrong.push(`${file}: ${fallback ?? "no fallback"}`);
        }
      }
      expect(seen, `no rule names --${name}`).toBeGreaterThan(0);
      expect(wrong).toEqual([]);
    },
  );
});

const ANIMATION_KEYWORDS = new Set(
  "none infinite linear ease ease-in ease-out ease-in-out step-start step-end forwards backwards both normal reverse alternate alternate-reverse running paused initial inherit unset".split(
    " ",
  ),
);

/** The keyframe names the sheet's animation declarations refer to. */
function animationNames(css: string): string[] {
  const names: string[] = [];
  for (const [, value] of css.matchAll(/animation(?:-name)?\s*:([^;}]*)/g)) {
    // Functions (var(), cubic-bezier(), steps()) are dropped whole, so their arguments are not read as names.
    const plain = value.replace(/[a-z-]+\([^()]*(?:\([^()]*\)[^()]*)*\)/g, " ");
    for (const token of plain.split(/[\s,]+/)) {
      if (token !== "" && /^[a-zA-Z_-]/.test(token) && !ANIMATION_KEYWORDS.has(token) && !token.startsWith("!"))
        names.push(token);
    }
  }
  return names;
}

const keyframesOf = (css: string) => new Set([...css.matchAll(/@keyframes\s+([\w-]+)/g)].map((m) => m[1]));

describe("keyframes", () => {
  // The build renames a module's keyframes per module, so an animation finds only keyframes of its own sheet.
  it("every module animates only with keyframes declared in that module", () => {
    const missing: string[] = [];
    for (const [file, css] of Object.entries(styleSheets)) {
      if (!file.endsWith(".module.css")) continue;
      const declared = keyframesOf(css);
      for (const name of animationNames(css)) if (!declared.has(name)) missing.push(`${file}: ${name}`);
    }
    expect(missing).toEqual([]);
  });

  it("the global sheets animate only with keyframes of the global sheets", () => {
    const globalSheets = Object.entries(styleSheets).filter(([file]) => !file.endsWith(".module.css"));
    const declared = new Set(globalSheets.flatMap(([, css]) => [...keyframesOf(css)]));
    const missing = globalSheets.flatMap(([file, css]) =>
      animationNames(css)
        .filter((name) => !declared.has(name))
        .map((name) => `${file}: ${name}`),
    );
    expect(missing).toEqual([]);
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
      (rule): rule is CSSMediaRule =>
        rule instanceof CSSMediaRule && rule.conditionText.includes("prefers-reduced-motion: reduce"),
    );
    expect(media).toBeDefined();
    const all = [...media!.cssRules].find(
      (rule): rule is CSSStyleRule => rule instanceof CSSStyleRule && rule.selectorText.startsWith("*"),
    );
    expect(all?.style.getPropertyValue("animation-duration")).toBe("0.01ms");
    expect(all?.style.getPropertyValue("transition-duration")).toBe("0.01ms");
    expect(all?.style.getPropertyValue("animation-iteration-count")).toBe("1");
  });
});
