// The main view: the workspace frame, which mounts the hooks that live as long as it does
// (window title, shortcuts, auto-approver, strand recovery), and the new-task dialog that the
// sidebar's button and the key binding ask for through the application store.
import { useEffect, useState } from "react";
import { useAppStore } from "../stores/appStore";
import { NewTaskDialog } from "../taskCreation/NewTaskDialog";
import { WorkspaceFrame } from "../workspace/WorkspaceFrame";

function RequestedNewTaskDialog() {
  const requested = useAppStore((s) => s.newTaskRequested);
  const [open, setOpen] = useState(false);
  useEffect(() => {
    if (!requested) return;
    setOpen(true);
    useAppStore.getState().clearNewTaskRequest();
  }, [requested]);
  return <NewTaskDialog open={open} onClose={() => setOpen(false)} defaultType="task" />;
}

export function MainView() {
  return (
    <div data-testid="view-main" style={{ display: "contents" }}>
      <WorkspaceFrame />
      <RequestedNewTaskDialog />
    </div>
  );
}
