// The push-access and GitHub CLI cards of the setting-up view, answered by one publish-readiness
// probe: it contacts the remote and asks gh, so both cards read the same run, and a re-check on
// either runs it again for both.
import { GhCliCard } from "./GhCliCard";
import { PushAccessCard } from "./PushAccessCard";
import { usePublishProbeRun, type PublishProbe } from "./useReadinessProbe";

export interface PublishReadinessCardsProps {
  projectPath: string;
  /** False only while a finished probe says push access needs attention; true otherwise. */
  onPushReadinessChange: (ready: boolean) => void;
  probe?: PublishProbe;
}

export function PublishReadinessCards({ projectPath, onPushReadinessChange, probe }: PublishReadinessCardsProps) {
  const run = usePublishProbeRun(projectPath, probe);
  return (
    <>
      <PushAccessCard projectPath={projectPath} onReadinessChange={onPushReadinessChange} run={run} />
      <GhCliCard projectPath={projectPath} run={run} />
    </>
  );
}
