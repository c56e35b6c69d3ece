// The tool-consent question's text sends the builder to a place that is there.
import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, expect, it } from "vitest";
import { installBridge } from "../bridge/bridge";
import { SETTINGS_SECTIONS } from "../settings/settingsSections";
import { FakeShell } from "../test/fakeShell";
import { McpConsentDialog } from "./McpConsentDialog";

afterEach(() => {
  cleanup();
  FakeShell.uninstall();
});

it("names a section of Settings that exists as where the answer can be changed", () => {
  new FakeShell();
  installBridge();
  render(<McpConsentDialog open onClose={() => {}} />);
  const said = screen.getByText(/You can change this anytime in Settings/).textContent ?? "";
  const named = /Settings > ([^.]+)\./.exec(said)?.[1];
  expect(SETTINGS_SECTIONS.map((section) => section.label)).toContain(named);
});
