// F6 between the window's regions on a real document: a footer inside the main area is no region.
import { afterEach, describe, expect, it } from "vitest";
import { moveToRegion } from "./regionKeys";

afterEach(() => {
  document.body.innerHTML = "";
});

/** jsdom lays nothing out: every element is given a box, as a shown one has. */
function shown(): void {
  for (const element of document.querySelectorAll<HTMLElement>("*"))
    element.getClientRects = () => [{ x: 0, y: 0, width: 1, height: 1 }] as unknown as DOMRectList;
}

describe("F6 between the window's regions", () => {
  it("steps from inside the main area to the status bar, past a footer of the view it shows", () => {
    document.body.innerHTML = `
      <nav data-testid="sidebar"><button>New task</button></nav>
      <main tabindex="-1"><h1 tabindex="-1">Review</h1><article><footer><button>Dig deeper</button></footer></article></main>
      <footer><button>Project root</button></footer>`;
    shown();
    const visited: string[] = [];
    (document.querySelector("h1") as HTMLElement).focus();
    for (let press = 0; press < 4; press += 1) {
      moveToRegion(1);
      const focused = document.activeElement!;
      visited.push(focused.tagName === "BUTTON" ? focused.textContent! : focused.tagName.toLowerCase());
    }
    expect(visited).toEqual(["Project root", "New task", "main", "Project root"]);
    (document.querySelector("main button") as HTMLElement).focus();
    moveToRegion(-1);
    expect(document.activeElement?.textContent).toBe("New task");
  });
});
