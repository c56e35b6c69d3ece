// The per-task gate policies, as a preset or stage by stage.
import type { TaskRecord } from "../tasks/types";

export function AutonomyPopover(_props: { taskId: string; task: TaskRecord; onPoliciesChanged?: (task: TaskRecord) => void }) {
  return null;
}
