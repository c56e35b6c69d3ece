// The notice for agents that ended with an earlier run of korvane (a crash, a
// kill): each stage whose agent was lost, with a way to start it again, and
// what the start-up clean-up ended of processes that run left running.
import type { ToastText } from "./backendToasts";

export interface EndedWithApp {
  stages?: { taskId: string; stage: string; sessionId: string }[] | null;
  endedSessions?: { kind: string; id: string; stage: string; processes: number }[] | null;
  processesEnded?: number | null;
}

export interface EndedStageNotice extends ToastText {
  restart: { taskId: string; stage: string };
}

export interface EndedWithAppNotices {
  stages: EndedStageNotice[];
  cleanup: ToastText | null;
}

const plural = (count: number, word: string) => `${count} ${word}${count === 1 ? "" : "es"}`;

export function endedWithAppNotices({ stages, endedSessions, processesEnded }: EndedWithApp): EndedWithAppNotices {
  const notices = (stages ?? []).map(({ taskId, stage }) => ({
    message: `The ${stage} agent of task ${taskId} stopped when korvane last closed unexpectedly.`,
    variant: "warning" as const,
    restart: { taskId, stage },
  }));
  const count = processesEnded ?? 0;
  if (count <= 0) return { stages: notices, cleanup: null };
  const owners = [
    ...new Set(
      (endedSessions ?? [])
        .filter((s) => s.id !== "")
        .map((s) => (s.stage && s.stage !== s.id ? `${s.id} (${s.stage})` : s.id)),
    ),
  ];
  const of = owners.length > 0 ? ` of ${owners.join(", ")}` : "";
  return {
    stages: notices,
    cleanup: {
      message: `An earlier run of korvane left ${plural(count, "process")}${of} running; they were ended.`,
      variant: "info",
    },
  };
}
