// The main view: the workspace frame, which mounts the hooks that live as long as it does
// (window title, shortcuts, auto-approver, strand recovery).
import { WorkspaceFrame } from "../workspace/WorkspaceFrame";

export function MainView() {
  return (
    <div data-testid="view-main" style={{ display: "contents" }}>
      <WorkspaceFrame />
    </div>
  );
}
