// The section card: its approval badge, folding by click and keys, and its controls.
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { SectionCard } from "./SectionCard";

const section = {
  heading: "Security",
  level: 2 as const,
  content: "No secrets are logged.\nTokens stay in memory.\n\nMore detail.",
  subsections: [{ heading: "Inputs", level: 3 as const, content: "Paths are checked.", subsections: [] }],
};

afterEach(cleanup);

describe("the section card", () => {
  it.each([
    ["approved", "Approved"],
    ["commented", "Commented"],
    ["changes_requested", "Changes requested"],
    [null, "Pending"],
    ["something else", "Pending"],
  ])("shows the approval %s as %s", (approval, label) => {
    render(<SectionCard section={section} approval={approval} />);
    expect(screen.getAllByText(label).length).toBeGreaterThan(0);
  });

  it("folds to its summary line by click, Enter or Space, and offers its controls while open", () => {
    const calls: string[] = [];
    render(
      <SectionCard
        section={section}
        startsCollapsed
        onApprove={() => calls.push("approve")}
        onRequestChanges={() => calls.push("changes")}
      />,
    );
    const header = screen.getByRole("button", { expanded: false });
    expect(screen.getByText("No secrets are logged. Tokens stay in memory.")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Approve" })).toBeNull();
    fireEvent.keyDown(header, { key: "Enter" });
    expect(header.getAttribute("aria-expanded")).toBe("true");
    expect(screen.getByRole("heading", { name: "Inputs" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Approve" }));
    fireEvent.click(screen.getByRole("button", { name: "Request changes" }));
    expect(calls).toEqual(["approve", "changes"]);
    fireEvent.keyDown(header, { key: " " });
    expect(header.getAttribute("aria-expanded")).toBe("false");
    fireEvent.click(header);
    expect(header.getAttribute("aria-expanded")).toBe("true");
  });

  it("read-only, it shows neither badge nor controls", () => {
    render(<SectionCard section={section} readOnly approval="approved" />);
    expect(screen.queryByText("Approved")).toBeNull();
    expect(screen.queryByRole("button", { name: "Approve" })).toBeNull();
    expect(screen.queryByRole("button", { name: "Request changes" })).toBeNull();
  });
});
