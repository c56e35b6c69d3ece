// The design document, the mockup groups and the notes as the design pane reads them.
import { describe, expect, it } from "vitest";
import { anchorOf, clickPoint, placeSurface, type Viewport } from "./annotationGeometry";
import { parseDesignDocument, referencedFiles } from "./designDocument";
import { designPaneModel, type DesignPaneInput } from "./designPaneModel";
import { reportedHeight } from "./frameMessages";
import { withMeasuringScript } from "./mockupCache";
import {
  flipTarget,
  groupMockups,
  mockupSlugAndVersion,
  previewLayout,
  shownVersion,
  versionText,
} from "./mockupGroups";
import {
  lastDispatchAt,
  mockupNotes,
  noteSectionId,
  notesMessage,
  notesToSend,
  NOTES_MESSAGE_LEAD,
  parseNoteSection,
  type Discussion,
} from "./mockupNotes";

const DOCUMENT = `## UX Description

**Problem:** Builders lose drafts when the window closes.

**What the user experiences:** A quiet "Saved" mark.
It stays out of the way.

**Information hierarchy:**
1. The draft itself
**Why:** extra bold lines stay in the running field

**User flows:**

**Typing:**
1. Type -> saved

**States and edge cases:**

## Mockup Reference

| Element | Mockup |
|---|---|
| Editor | \`mockup-editor-v1.html\` |
| Editor v2 | mockup-editor-v2.html |
| Sketch | flow.PNG |
| Bad | ../escape.html |
| --- | x.html |
`;

describe("design document", () => {
  it("reads the five fields, keeping other bold lines inside the running field and dropping empty ones", () => {
    const design = parseDesignDocument(DOCUMENT);
    expect(design.problem).toBe("Builders lose drafts when the window closes.");
    expect(design.experience).toBe('A quiet "Saved" mark.\nIt stays out of the way.');
    expect(design.informationHierarchy).toBe(
      "1. The draft itself\n**Why:** extra bold lines stay in the running field",
    );
    expect(design.userFlows).toBe("**Typing:**\n1. Type -> saved");
    expect(design.statesAndEdgeCases).toBeNull();
    expect(design.mockups).toEqual(["mockup-editor-v1.html", "mockup-editor-v2.html"]);
    expect(design.pencilPngs).toEqual(["flow.PNG"]);
    expect(design.hasDeeperWritten).toBe(true);
  });

  it.each([
    ["no design at all", "", { problem: null, hasDeeperWritten: false, mockups: [] }],
    [
      "labels in another case",
      "## UX Description\n**PROBLEM:** Loud\n",
      { problem: "Loud", hasDeeperWritten: false, mockups: [] },
    ],
    [
      "the older reference heading",
      "## Pencil Mockup Reference\n| Screen | File |\n| a | a.html |\n",
      { problem: null, hasDeeperWritten: true, mockups: ["a.html"] },
    ],
  ])("%s", (_name, content, expected) => {
    expect(parseDesignDocument(content)).toMatchObject(expected);
  });

  it("takes at most one HTML and one PNG per row, and skips header, separator and single-cell rows", () => {
    expect(
      referencedFiles("| Element | File |\n|:--|--:|\n| only |\n| a | b.html | c.html | d.png |\n| -- | e.html |"),
    ).toEqual({ mockups: ["b.html"], pencilPngs: ["d.png"] });
  });
});

describe("mockup groups", () => {
  it.each([
    ["login-v2.html", "login", 2],
    ["login.V3.html", "login", 3],
    ["settings.html", "settings", 1],
    ["-v2.html", "-v2", 1],
  ])("%s is version %s of %s", (name, slug, version) => {
    expect(mockupSlugAndVersion(name)).toEqual({ slug, version });
  });

  it("groups versions by screen in order of first appearance, and flips between the two newest", () => {
    const [login, settings] = groupMockups(["login-v2.html", "settings.html", "login-v1.html"]);
    expect(login.versions.map((entry) => entry.version)).toEqual([1, 2]);
    expect(settings.versions).toHaveLength(1);
    expect(shownVersion(login, undefined).filename).toBe("login-v2.html");
    expect(versionText(login, 2)).toBe("Version 2 of 2");
    expect(flipTarget(login, 2)).toBe(1);
    expect(flipTarget(login, 1)).toBe(2);
    // A chosen version that has gone falls back to the latest.
    expect(shownVersion(login, 7).version).toBe(2);
    expect(versionText(login, 7)).toBe("Version 2 of 2");
  });

  it.each([
    [
      "table mockups lead, unnamed folder mockups follow",
      ["a.html"],
      [],
      ["z.html", "a.html", "p.png"],
      "mockup:a",
      ["z"],
      ["p.png"],
    ],
    ["an image leads without mockups", [], ["p.png"], ["q.png"], "image:p.png", [], ["q.png"]],
    ["nothing yet", [], [], ["notes.txt"], "placeholder", [], []],
  ])("%s", (_name, table, tablePngs, assets, hero, others, images) => {
    const layout = previewLayout(table, tablePngs, assets);
    const heroText =
      layout.hero.kind === "mockup"
        ? `mockup:${layout.hero.group.slug}`
        : layout.hero.kind === "image"
          ? `image:${layout.hero.filename}`
          : "placeholder";
    expect(heroText).toBe(hero);
    expect(layout.otherGroups.map((group) => group.slug)).toEqual(others);
    expect(layout.otherImages).toEqual(images);
  });
});

describe("mockup notes", () => {
  it.each([
    ["mockup:a:b.html:10.0,20.0", { filename: "a:b.html", x: 10, y: 20 }],
    ["mockup:x.html:10", null],
    ["mockup::1,2", null],
    ["mockup:x.html:1,two", null],
    ["mockup:x.html:1,", null],
    ["section:x.html:1,2", null],
    [null, null],
  ])("reads %s", (sectionId, expected) => {
    expect(parseNoteSection(sectionId)).toEqual(expected);
  });

  it("writes positions with one decimal", () => {
    expect(noteSectionId("a.html", 12.345, 100)).toBe("mockup:a.html:12.3,100.0");
  });

  const note = (id: string, sectionId: string, createdAt: string, status = "open"): Discussion => ({
    id,
    sectionId,
    body: `body ${id}`,
    authorName: "Ada",
    status,
    createdAt,
  });
  const discussions = [
    note("late", "mockup:a.html:50.0,50.0", "2026-01-03T00:00:00Z"),
    note("early", "mockup:a.html:10.0,90.0", "2026-01-01T00:00:00Z"),
    note("done", "mockup:b.html:1.0,2.0", "2026-01-02T00:00:00Z", "resolved"),
    note("other", "scope:section", "2026-01-01T00:00:00Z"),
  ];

  it("numbers each file's notes by age and leaves other discussions out", () => {
    const notes = mockupNotes(discussions);
    expect(notes.map((entry) => [entry.id, entry.filename, entry.number, entry.resolved])).toEqual([
      ["early", "a.html", 1, false],
      ["late", "a.html", 2, false],
      ["done", "b.html", 1, true],
    ]);
  });

  it.each([
    ["without a change request every open note goes", [], ["early", "late"]],
    ["after one only later notes go", [{ type: "changes_requested", timestamp: "2026-01-01T00:00:00Z" }], ["late"]],
    [
      "the newest request counts",
      [
        { type: "changes_requested", timestamp: "2026-01-04T00:00:00Z" },
        { type: "changes_requested", timestamp: "2026-01-02T00:00:00Z" },
      ],
      [],
    ],
  ])("%s", (_name, events, expected) => {
    expect(notesToSend(mockupNotes(discussions), lastDispatchAt(events)).map((entry) => entry.id)).toEqual(expected);
  });

  it("describes each note with its place in percent and pixels, 1024 by 1024 for a mockup never measured", () => {
    const notes = mockupNotes([...discussions, note("c1", "mockup:c.html:25.0,10.0", "2026-01-05T00:00:00Z")]).filter(
      (entry) => !entry.resolved,
    );
    const message = notesMessage(notes, { "a.html": { width: 800, contentHeight: 2000 } });
    expect(message.split("\n")).toEqual([
      NOTES_MESSAGE_LEAD,
      "",
      "### a.html",
      "- Note 1 — 10%, 90% (~80px, ~1800px): body early",
      "- Note 2 — 50%, 50% (~400px, ~1000px): body late",
      "",
      "### c.html",
      "- Note 1 — 25%, 10% (~256px, ~102px): body c1",
    ]);
  });
});

describe("placing notes", () => {
  const halfway: Viewport = { top: 40, left: 0, width: 400, height: 500, contentHeight: 1000, scrollY: 500 };

  it.each([
    ["the bottom of a mockup scrolled halfway is near its end", { x: 200, y: 500 }, halfway, { x: 50, y: 100 }],
    ["without a viewport the overlay is the page", { x: 100, y: 250 }, null, { x: 25, y: 50 }],
    ["a keyboard press lands in the middle of what is seen", null, halfway, { x: 50, y: 75 }],
    ["past the edge is clamped", { x: 900, y: -20 }, null, { x: 100, y: 0 }],
  ])("%s", (_name, click, viewport, expected) => {
    expect(clickPoint(click, { width: 400, height: 500 }, viewport)).toEqual(expected);
  });

  const area = { top: 0, left: 0, width: 400, height: 500 };
  it.each([
    ["below the point with room", { left: 200, top: 100 }, { left: 100, top: 108 }],
    ["above the point near the bottom edge", { left: 200, top: 480 }, { left: 100, top: 372 }],
    ["kept inside the left edge", { left: 10, top: 100 }, { left: 0, top: 108 }],
    ["kept inside the right edge", { left: 395, top: 100 }, { left: 200, top: 108 }],
  ])("the surface goes %s", (_name, anchor, expected) => {
    expect(placeSurface(anchor, { width: 200, height: 100 }, area)).toEqual(expected);
  });

  it("puts a tall surface at the top when it fits neither above nor below", () => {
    expect(placeSurface({ left: 200, top: 50 }, { width: 200, height: 480 }, area)).toEqual({ left: 100, top: 20 });
  });

  it("anchors a note of a scrolled mockup where it is seen", () => {
    expect(anchorOf({ x: 50, y: 75 }, halfway, { width: 0, height: 0 })).toEqual({ left: 200, top: 290 });
  });
});

describe("frame messages", () => {
  const own = {} as Window;
  it.each([
    ["its own frame's height", own, { type: "korvane:mockup-height", height: 640 }, 640],
    ["another window", {} as Window, { type: "korvane:mockup-height", height: 640 }, null],
    ["another type", own, { type: "other", height: 640 }, null],
    ["a zero height", own, { type: "korvane:mockup-height", height: 0 }, null],
    ["an endless height", own, { type: "korvane:mockup-height", height: Infinity }, null],
    ["a height as text", own, { type: "korvane:mockup-height", height: "640" }, null],
    ["no data", own, null, null],
  ])("accepts only %s", (_name, source, data, expected) => {
    expect(reportedHeight({ source, data } as MessageEvent, own)).toBe(expected);
  });

  it.each([
    [
      "before the first closing body",
      "<html><body><p>a</p></BODY></body></html>",
      '<html><body><p>a</p><script src="/m.js"></script></BODY></body></html>',
    ],
    ["at the end without one", "<p>bare</p>", '<p>bare</p><script src="/m.js"></script>'],
  ])("adds the height reporter %s", (_name, html, expected) => {
    expect(withMeasuringScript(html, "/m.js")).toBe(expected);
  });
});

describe("design pane model", () => {
  const base: DesignPaneInput = {
    runStatus: "pending",
    stageStatus: null,
    waitingOn: "not_started",
    finished: false,
    hasSections: false,
    autonomous: false,
  };
  it.each<[string, Partial<DesignPaneInput>, Partial<ReturnType<typeof designPaneModel>>]>([
    ["before any run", {}, { navAction: "start", body: "status-card", decision: null }],
    ["before any run with a design written", { hasSections: true }, { body: "preview" }],
    [
      "while the agent runs",
      { runStatus: "running", autonomous: true },
      { navAction: "abort", body: "split", showLongRun: true, fold: { label: "Running design...", tone: "running" } },
    ],
    [
      "awaiting approval after a run",
      { runStatus: "completed", waitingOn: "awaiting_approval" },
      { navAction: "restart", decision: "approve", fold: { label: "Design complete", tone: "done" } },
    ],
    ["approved", { runStatus: "completed", waitingOn: "ready_to_advance" }, { decision: "advance" }],
    [
      "awaiting approval while the designer's session stays open",
      { runStatus: "running", stageStatus: "awaiting_approval", waitingOn: "agent_running" },
      { navAction: "abort", decision: "approve" },
    ],
    ["failed", { runStatus: "failed" }, { showFailure: true, fold: { label: "Design agent failed", tone: "error" } }],
    ["aborted", { runStatus: "aborted" }, { showEnded: true, fold: { label: "Designing stopped", tone: "stopped" } }],
    [
      "revising notes",
      { runStatus: "running", stageStatus: "changes_requested" },
      { revising: true, showLongRun: false },
    ],
    [
      "a finished task",
      { runStatus: "failed", finished: true, waitingOn: "awaiting_approval" },
      { navAction: null, showFailure: false, decision: null, sendingEnabled: false },
    ],
  ])("%s", (_name, input, expected) => {
    expect(designPaneModel({ ...base, ...input })).toMatchObject(expected);
  });
});
