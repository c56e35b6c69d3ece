// The main view: the workspace frame, which mounts the hooks that live as long as it does
// (window title, shortcuts, auto-approver, strand recovery) and is told whether the set-up still
// runs in the background, and the new-task dialog that the sidebar's button and the key binding
// ask for through the application store.
import { useEffect, useState } from "react";
import { useAppStore } from "../stores/appStore";
import { useDesignExtractionStore, useProfileExtractionStore } from "../stores/extractionStatusStores";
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
  // The status bar tells of the set-up's background runs while either still works.
  const profileRunning = useProfileExtractionStore((s) => s.status.status === "running");
  const designRunning = useDesignExtractionStore((s) => s.status.status === "running");
  return (
    <div data-testid="view-main" style={{ display: "contents" }}>
      <WorkspaceFrame backgroundSetupRunning={profileRunning || designRunning} />
      <RequestedNewTaskDialog />
    </div>
  );
}
