// The main view: the workspace frame with the hooks that live as long as it does.
import { useAutoApprover } from "../autonomy/useAutoApprover";
import { useStrandRecovery } from "../autonomy/useStrandRecovery";
import { WorkspaceFrame } from "../workspace/WorkspaceFrame";
import { useKeyboardShortcuts } from "./useKeyboardShortcuts";
import { useWindowTitle } from "./useWindowTitle";

export function MainView() {
  useWindowTitle();
  useKeyboardShortcuts();
  useAutoApprover();
  useStrandRecovery();
  return (
    <div data-testid="view-main" style={{ display: "contents" }}>
      <WorkspaceFrame />
    </div>
  );
}
