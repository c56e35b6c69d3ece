// Which of the window's surfaces exist yet. A control, key binding or hint that would open a
// surface that is not built is not offered at all; each one checks its switch here, so the
// surface's arrival turns its controls on in one place.

/** The new-task dialog: the sidebar's "New task", its key binding and the hints that name them. */
export const NEW_TASK_DIALOG_BUILT = true;

/** The settings overlay with its sync log: the gear, its key binding and every "Open settings" link. */
export const SETTINGS_OVERLAY_BUILT = true;

/** The collaboration setup dialog that the sync menu's "Connect remote" and "Fix credentials" open. */
export const COLLABORATION_SETUP_BUILT = true;

/** The Speed panel: the sidebar's "Toggle Speed panel" and its key binding. */
export const SPEED_PANEL_BUILT = true;

/** The Memory view: the sidebar's "Open memory". */
export const MEMORY_VIEW_BUILT = true;

/** The chat view: the sidebar's Chats section with "Start a new chat", and the rail's Chats glyph. */
export const CHAT_VIEW_BUILT = true;

/** The build view: the build rows among the sidebar's task sections and their menus. */
export const BUILD_VIEW_BUILT = true;

/** The backlog view: the sidebar's Backlog section and the rail's Drafts glyph. */
export const BACKLOG_VIEW_BUILT = true;

/** The pull-request queue: the "Pull requests" section label that opens it. */
export const PULL_REQUEST_QUEUE_BUILT = true;

/** The Reviews view: its tabs and the "Open reviews" button. */
export const reviewsSurfaceEnabled = true;
