// The completion mode after Continue, for the configurations `read_config` answers.
import { describe, expect, it } from "vitest";
import { completionAfterSetup } from "./completionAfterSetup";

describe("the completion mode after Continue", () => {
  it.each([
    [
      "a defaults section in merge mode, which Continue sets to pull requests",
      { defaults: { completionMode: "merge" } },
      "pull_request",
    ],
    ["a defaults section without a mode", { defaults: {} }, "pull_request"],
    ["no defaults section, which Continue leaves alone", { version: "1.0", defaults: null }, "merge"],
    ["no defaults key at all", { version: "1.0" }, "merge"],
    ["a defaults that is no section", { defaults: ["pull_request"] }, "merge"],
    ["no configuration", null, "merge"],
  ])("%s: %s", (_case, config, mode) => {
    expect(completionAfterSetup(config)).toBe(mode);
  });
});
