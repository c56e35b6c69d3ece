// The three ways to a first task, in the order their tiles are shown.
import type { IconName } from "../../ui/Icon";

export type FirstTaskPath = "import" | "write" | "suggest";

export interface FirstTaskPathTile {
  path: FirstTaskPath;
  icon: IconName;
  title: string;
  description: string;
}

export const FIRST_TASK_PATHS: readonly FirstTaskPathTile[] = [
  {
    path: "import",
    icon: "download",
    title: "Import a task",
    description: "Pull in an issue from a tracker you already use.",
  },
  { path: "write", icon: "edit", title: "Write your own", description: "Describe a task in your own words." },
  {
    path: "suggest",
    icon: "star",
    title: "Let korvane suggest",
    description: "Get 3 right-sized ideas drawn from your codebase.",
  },
];

export const DEFAULT_FIRST_TASK_PATH: FirstTaskPath = "write";

export const FIRST_TASK_EVENTS = {
  pathSelected: "onboarding_first_task_path_selected",
  suggestRequested: "onboarding_suggest_requested",
  suggestTaskPicked: "onboarding_suggest_task_picked",
  customStoryPromoted: "onboarding_custom_story_promoted",
  firstStageStarted: "onboarding_first_stage_started",
} as const;
