// The content of a build tab: its header bar, the agent's terminal and the build's insights column.
import { useCallback, useMemo } from "react";
import { startBuildSession } from "../commands/api/sessions";
import { useAppStore } from "../stores/appStore";
import { useBuildStore } from "../stores/buildStore";
import { BuildInsightsPanel } from "./BuildInsightsPanel";
import { SessionPaneFrame } from "./SessionPaneFrame";
import { SESSION_TEXTS } from "./sessionTexts";
import { useSessionAgent } from "./useSessionAgent";

export function BuildPane({ buildId }: { buildId: string }) {
  const build = useBuildStore((s) => s.builds[buildId]);
  const liveSessionId = useBuildStore((s) => s.activeBuilds[buildId]?.sessionId);
  const owner = useMemo(
    () => ({
      kind: "build" as const,
      ownerId: buildId,
      record: build,
      liveSessionId,
      recordExists: () => useBuildStore.getState().builds[buildId] !== undefined,
      start: (resumeSessionId: string | null) => startBuildSession(buildId, resumeSessionId),
      resolveClaudeSessionId: () => useBuildStore.getState().resolveClaudeSessionId(buildId),
      clearPendingResume: () => useBuildStore.getState().clearPendingResume(buildId),
      noRecordedSessionText: SESSION_TEXTS.build.noRecordedSession,
    }),
    [buildId, build, liveSessionId],
  );
  const agent = useSessionAgent(owner);
  const rename = useCallback(
    (title: string) => {
      const store = useBuildStore.getState();
      store.setBuildTitle(buildId, title, { userRenamed: true });
      useAppStore.getState().renameTab(store.builds[buildId]?.tabId ?? buildId, title);
    },
    [buildId],
  );

  const live = liveSessionId !== undefined;
  return (
    <SessionPaneFrame
      kind="build"
      ownerId={buildId}
      title={build?.title ?? ""}
      live={live}
      resumable={!live && Boolean(build?.lastSessionId)}
      agent={agent}
      onRename={rename}
      side={<BuildInsightsPanel buildId={buildId} />}
    />
  );
}
