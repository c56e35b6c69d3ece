// Fourteen made-up completed tasks that the first-run card shows the panel with.
import type { TaskSummary } from "../tasks/types";

const SAMPLES: [string, string, string, number, string][] = [
  ["s1", "2026-05-04T10:00:00Z", "2026-05-03T10:00:00Z", 3, "task"],
  ["s2", "2026-05-06T14:00:00Z", "2026-05-04T14:00:00Z", 6, "improvement"],
  ["s3", "2026-05-11T09:00:00Z", "2026-05-10T09:00:00Z", 2, "bug"],
  ["s4", "2026-05-12T16:00:00Z", "2026-05-09T16:00:00Z", 8, "task"],
  ["s5", "2026-05-14T11:00:00Z", "2026-05-13T11:00:00Z", 4, "task"],
  ["s6", "2026-05-18T13:00:00Z", "2026-05-17T13:00:00Z", 5, "improvement"],
  ["s7", "2026-05-20T08:00:00Z", "2026-05-19T08:00:00Z", 3, "task"],
  ["s8", "2026-05-21T15:00:00Z", "2026-05-18T15:00:00Z", 7, "bug"],
  ["s9", "2026-05-25T10:00:00Z", "2026-05-24T10:00:00Z", 4, "task"],
  ["s10", "2026-05-27T12:00:00Z", "2026-05-25T12:00:00Z", 6, "task"],
  ["s11", "2026-05-28T17:00:00Z", "2026-05-27T17:00:00Z", 2, "improvement"],
  ["s12", "2026-06-01T09:30:00Z", "2026-05-31T09:30:00Z", 5, "task"],
  ["s13", "2026-06-03T14:30:00Z", "2026-06-01T14:30:00Z", 8, "task"],
  ["s14", "2026-06-04T10:30:00Z", "2026-06-03T10:30:00Z", 3, "bug"],
];

export const SAMPLE_TASKS: readonly TaskSummary[] = SAMPLES.map(([id, updatedAt, createdAt, phases, type]) => ({
  id,
  title: `Sample ${id}`,
  stage: "release",
  status: "completed",
  type,
  updatedAt,
  createdAt,
  phase: phases,
  totalPhases: phases,
}));
