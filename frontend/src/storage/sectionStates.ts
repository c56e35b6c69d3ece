// Where each sidebar section keeps its open state across restarts, and how it starts.
import { readFlag } from "./localSettings";

export type StoredSection =
  | "needs-you"
  | "running"
  | "idle"
  | "archive"
  | "pull-requests"
  | "chats"
  | "active-elsewhere"
  | "backlog";

export const SECTION_STATES: Record<StoredSection, { key: string; defaultOpen: boolean }> = {
  "needs-you": { key: "korvane:nav:needs-you", defaultOpen: true },
  running: { key: "korvane:nav:running", defaultOpen: true },
  idle: { key: "korvane:nav:idle", defaultOpen: false },
  archive: { key: "korvane:nav:archive", defaultOpen: false },
  "pull-requests": { key: "korvane:nav:pull-requests", defaultOpen: true },
  chats: { key: "korvane:chatsSectionOpen", defaultOpen: true },
  "active-elsewhere": { key: "korvane:activeElsewhereSectionOpen", defaultOpen: false },
  backlog: { key: "korvane:backlogSectionOpen", defaultOpen: true },
};

export const storedSectionOpen = (section: StoredSection): boolean =>
  readFlag(SECTION_STATES[section].key, SECTION_STATES[section].defaultOpen);
