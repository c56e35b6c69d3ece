// The project a call to the back end was made in, so that its answer acts only while that project is open.
import { useAppStore } from "./appStore";
import { folderName } from "./projectPaths";
import { useTaskStore } from "./taskStore";
import { addToast } from "./toastStore";

export interface ProjectBinding {
  /**
   * Whether the project the call was made in is still the open one. Task and backlog ids repeat
   * across projects, so an answer that came after a switch would add, open or act on the next
   * project's namesake. A call made during a switch holds for no project.
   */
  holds: () => boolean;
  /** Tells the builder what the call did in the project left behind, naming that project. */
  noteLeftBehind: (what: string) => void;
}

export function bindToOpenProject(): ProjectBinding {
  const store = useTaskStore.getState();
  const epoch = store.switching ? null : store.projectEpoch;
  const path = useAppStore.getState().projectPath;
  const name = path ? `"${folderName(path)}"` : "the project left behind";
  return {
    holds: () => {
      const now = useTaskStore.getState();
      return epoch !== null && !now.switching && now.projectEpoch === epoch;
    },
    noteLeftBehind: (what) => addToast(`${what} in ${name}, which is no longer open`, "info"),
  };
}
