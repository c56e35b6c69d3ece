// What a finished task built, read from its body, its decisions and its release notes; and the
// backlog items closest to it.
import { bulletItems, paragraphs, parseSections, type Section } from "../../documents/sections";
import type { BacklogItem } from "../../stores/backlogStore";
import type { TaskRecord } from "../../tasks/types";

export interface KeyDecision {
  decision: string;
  rationale: string | null;
}

export interface Recap {
  built: string | null;
  userChanges: string[];
  accepted: string[];
  decisions: KeyDecision[];
  releaseNotes: string | null;
}

const BULLET = /^[-*][ \t]/;
const CHECKED = /^[-*][ \t]+\[[xX]\][ \t]+(.+)$/;

function sectionNamed(sections: readonly Section[], ...words: string[]): Section | null {
  for (const section of sections) {
    const heading = section.heading.toLowerCase();
    if (words.some((name) => heading.includes(name))) return section;
    const inner = sectionNamed(section.subsections, ...words);
    if (inner) return inner;
  }
  return null;
}

export function recap(task: TaskRecord, releaseNotes: string): Recap {
  const sections = parseSections(task.body ?? "");
  const building = sectionNamed(sections, "what we're building", "what we are building");
  const outcome = sectionNamed(sections, "expected outcome");
  const criteria = sectionNamed(sections, "acceptance criteria");
  const decisions = (task.events ?? [])
    .filter((event) => event.type === "decision" && typeof event.decision === "string" && event.decision.trim() !== "")
    .map((event) => ({
      decision: String(event.decision),
      rationale: typeof event.rationale === "string" && event.rationale.trim() !== "" ? event.rationale : null,
    }));
  return {
    built: paragraphs(building?.content ?? "").find((paragraph) => !BULLET.test(paragraph)) ?? null,
    userChanges: bulletItems(outcome?.content),
    accepted: (criteria?.content ?? "")
      .split(/\r?\n/)
      .map((line) => CHECKED.exec(line.trim())?.[1]?.trim() ?? "")
      .filter((item) => item !== ""),
    decisions,
    releaseNotes: releaseNotes.trim() === "" ? null : releaseNotes,
  };
}

export const recapIsEmpty = (r: Recap): boolean =>
  r.built === null &&
  r.userChanges.length === 0 &&
  r.accepted.length === 0 &&
  r.decisions.length === 0 &&
  r.releaseNotes === null;

export interface TaskTags {
  epic: string | null;
  module: string | null;
  labels: string[];
}

const normal = (value: string) => value.trim().toLowerCase();

/** The "Epic:", "Module:" and "Labels:" lines of a task body, bulleted or not. */
export function taskTags(body: string | null | undefined): TaskTags {
  const tags: TaskTags = { epic: null, module: null, labels: [] };
  for (const raw of (body ?? "").split(/\r?\n/)) {
    const match = /^\s*(?:[-*]\s*)?(epic|module|labels)\s*:(.*)$/i.exec(raw);
    if (!match) continue;
    const key = match[1].toLowerCase();
    const value = match[2].trim();
    if (key === "labels")
      tags.labels = value
        .split(",")
        .map((label) => label.trim())
        .filter((label) => label !== "");
    else if (value !== "") tags[key as "epic" | "module"] ??= value;
  }
  return tags;
}

const field = (item: BacklogItem, name: string): string | null => {
  const value = item[name];
  return typeof value === "string" && value.trim() !== "" ? value : null;
};
const labelsOf = (item: BacklogItem): string[] =>
  Array.isArray(item.labels) ? item.labels.filter((l): l is string => typeof l === "string") : [];
const promoted = (item: BacklogItem) => field(item, "promotedTaskId") !== null;

export function relatednessScore(tags: TaskTags, item: BacklogItem): number {
  const same = (a: string | null, b: string | null) => a !== null && b !== null && normal(a) === normal(b);
  const mine = new Set(tags.labels.map(normal));
  const shared = new Set(
    labelsOf(item)
      .map(normal)
      .filter((label) => label !== "" && mine.has(label)),
  );
  return (
    (same(tags.epic, field(item, "epic")) ? 3 : 0) + (same(tags.module, field(item, "module")) ? 2 : 0) + shared.size
  );
}

export const RELATED_LIMIT = 3;

/** The backlog items nearest the task by epic, module and labels, best first, the newest among equals. */
export function relatedBacklogItems(task: TaskRecord, items: readonly BacklogItem[]): BacklogItem[] {
  const tags = taskTags(task.body);
  return items
    .filter((item) => !promoted(item))
    .map((item) => ({ item, score: relatednessScore(tags, item), at: Date.parse(item.createdAt ?? "") || 0 }))
    .filter((entry) => entry.score > 0)
    .sort((a, b) => b.score - a.score || b.at - a.at)
    .slice(0, RELATED_LIMIT)
    .map((entry) => entry.item);
}

export const EXCERPT_CHARS = 140;

export function backlogExcerpt(item: BacklogItem): string {
  const first = paragraphs(item.rawText ?? "")[0] ?? "";
  return first.length > EXCERPT_CHARS ? `${first.slice(0, EXCERPT_CHARS)}…` : first;
}
