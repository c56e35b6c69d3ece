// The gate decision, the stored policy's reading and the preset detection.
import { describe, expect, it } from "vitest";
import { PIPELINE_STAGES, workflowStages } from "../tasks/stages";
import { decideGate, detectPreset, gatePolicyOf, PRESETS } from "./gatePolicy";

const clean = {
  verdict: "approve",
  automatedChecks: [{ name: "unit", result: "pass" }],
  acceptanceCriteria: [{ acId: "AC-1", status: "pass" }],
  headlineFindings: [{ severity: "recommended", impact: "naming" }],
};

describe("decideGate", () => {
  it.each([
    ["design", "stop", null, { kind: "hold" }],
    ["review", "stop", null, { kind: "hold" }],
    ["design", "auto", null, { kind: "approve" }],
    ["release", "auto", { verdict: "request_changes" }, { kind: "approve" }],
    ["review", "auto", null, { kind: "escalate", reason: "The reviewer did not submit a structured report" }],
    ["review", "auto", "text", { kind: "escalate", reason: "The reviewer did not submit a structured report" }],
    [
      "review",
      "auto",
      { ...clean, verdict: "request_changes" },
      { kind: "escalate", reason: "The reviewer requested changes" },
    ],
    [
      "review",
      "auto",
      {
        ...clean,
        automatedChecks: [
          { name: "lint", result: "skipped" },
          { name: "unit", result: "fail" },
          { name: "e2e", result: "fail" },
        ],
      },
      { kind: "escalate", reason: "Automated check failed: unit" },
    ],
    [
      "review",
      "auto",
      {
        ...clean,
        acceptanceCriteria: [
          { acId: "AC-1", status: "pass" },
          { acId: "AC-2", status: "fail" },
        ],
      },
      { kind: "escalate", reason: "Acceptance criterion failed: AC-2" },
    ],
    // Only an explicit failure escalates a criterion.
    ["review", "auto", { ...clean, acceptanceCriteria: [{ acId: "AC-3", status: "unverified" }] }, { kind: "approve" }],
    [
      "review",
      "auto",
      {
        ...clean,
        headlineFindings: [
          { severity: "optional", impact: "x" },
          { severity: "critical", impact: "drops writes" },
        ],
      },
      { kind: "escalate", reason: "Critical finding: drops writes" },
    ],
    // The verdict is checked before the checks, the checks before the criteria.
    [
      "review",
      "auto",
      {
        verdict: "approve",
        automatedChecks: [{ name: "unit", result: "fail" }],
        acceptanceCriteria: [{ acId: "AC-1", status: "fail" }],
      },
      { kind: "escalate", reason: "Automated check failed: unit" },
    ],
    ["review", "auto", clean, { kind: "approve" }],
    ["review", "auto", { verdict: "approve" }, { kind: "approve" }],
  ] as const)("%s with %s and %j", (stage, policy, payload, decision) => {
    expect(decideGate(stage, policy, payload)).toEqual(decision);
  });
});

describe("gatePolicyOf", () => {
  it.each([
    [undefined, "stop"],
    [null, "stop"],
    [{}, "stop"],
    [{ design: null }, "stop"],
    [{ design: "stop" }, "stop"],
    [{ design: "auto" }, "auto"],
    [{ design: "whatever" }, "auto"],
    [{ design: true }, "auto"],
  ] as const)("%j reads as %s", (policies, expected) => {
    expect(gatePolicyOf(policies as Record<string, unknown> | null | undefined, "design")).toBe(expected);
  });
});

describe("detectPreset", () => {
  const all = [...PIPELINE_STAGES];
  const short = workflowStages(["scope", "implementation", "review", "release"]);
  it.each([
    ["nothing stored", {}, all, "drive"],
    ["the delegate table", PRESETS.delegate, all, "delegate"],
    ["every stage auto", PRESETS.autopilot, all, "autopilot"],
    ["a mixed table", { ...PRESETS.delegate, review: "stop" }, all, "custom"],
    // Only the workflow's stages count: design left on stop does not matter here.
    [
      "autopilot on a short workflow",
      { scope: "auto", implementation: "auto", review: "auto", release: "auto" },
      short,
      "autopilot",
    ],
    ["delegate on a short workflow", { implementation: "auto", review: "auto" }, short, "delegate"],
    ["an empty stage list", { scope: "auto" }, [], "drive"],
  ] as const)("%s is %s", (_name, policies, stages, expected) => {
    expect(detectPreset(policies, stages)).toBe(expected);
  });
});
