// The inner boundary shows the failure and renders again on Dismiss.
import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installBridge } from "../bridge/bridge";
import { FakeShell } from "../test/fakeShell";
import { RenderErrorBoundary } from "./RenderErrorBoundary";

let shell: FakeShell;
beforeEach(() => {
  shell = new FakeShell();
  shell.on("report_frontend_error", () => null);
  installBridge();
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => FakeShell.uninstall());

let broken = true;
function Flaky() {
  if (broken) throw new RangeError("stage index out of range");
  return <p>stage view</p>;
}

describe("RenderErrorBoundary", () => {
  it("shows the panel, reports the failure, and renders again on Dismiss", async () => {
    broken = true;
    render(
      <RenderErrorBoundary>
        <Flaky />
      </RenderErrorBoundary>,
    );
    expect(screen.getByRole("heading").textContent).toBe("Something went wrong");
    expect(screen.getByText("stage index out of range")).toBeTruthy();
    await waitFor(() => expect(shell.sent("report_frontend_error")).toHaveLength(1));
    const [report] = shell.sent("report_frontend_error");
    expect(report.args).toMatchObject({ errorType: "RangeError", message: "stage index out of range" });
    expect(String(report.args.componentStack)).toContain("Flaky");
    broken = false;
    fireEvent.click(screen.getByRole("button", { name: "Dismiss" }));
    expect(screen.getByText("stage view")).toBeTruthy();
  });
});
