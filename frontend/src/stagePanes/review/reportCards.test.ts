// A scan card's item text: every tag the agent wrote is shown as text, while its inline markdown still renders.
import { describe, expect, it } from "vitest";
import { renderInlineMarkdown } from "../../markdown/renderMarkdown";
import { escapeAngles } from "./reportCards";

const shown = (text: string) => {
  const holder = document.createElement("span");
  holder.innerHTML = renderInlineMarkdown(escapeAngles(text));
  return holder;
};

describe("escapeAngles", () => {
  it.each(["replace <div> by <section> in <main>", "a < b > c < d >", "<<nested>> and <img src=x onerror=alert(1)>"])(
    "shows %s as written",
    (text) => {
      const holder = shown(text);
      expect(holder.textContent).toBe(text);
      expect(holder.querySelector("div, section, main, img")).toBeNull();
    },
  );

  it("leaves the markdown around the tags rendered", () => {
    const holder = shown("**use** `<br>` not <br>");
    expect(holder.querySelector("strong")?.textContent).toBe("use");
    expect(holder.querySelector("code")?.textContent).toBe("<br>");
    expect(holder.textContent).toBe("use <br> not <br>");
  });

  it.each([
    ["``a `<b>` c`` <d>", "a `<b>` c <d>"],
    ["an unclosed ` <e> stays text", "an unclosed ` <e> stays text"],
    ["`<f>` and `<g>`", "<f> and <g>"],
  ])("tells code spans from text in %s", (text, expected) => {
    expect(shown(text).textContent).toBe(expected);
  });
});
