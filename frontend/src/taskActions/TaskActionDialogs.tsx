// The dialogs that act on one task: cancel, delete, revert to backlog, follow up, re-open.
export { CancelTaskDialog } from "./CancelTaskDialog";
export { DeleteTaskDialog } from "./DeleteTaskDialog";
export { FollowUpTaskDialog } from "./FollowUpTaskDialog";
export { ReopenTaskDialog } from "./ReopenTaskDialog";
export { RevertToBacklogDialog } from "./RevertToBacklogDialog";
export { RequestChangesDialog } from "./RequestChangesDialog";
