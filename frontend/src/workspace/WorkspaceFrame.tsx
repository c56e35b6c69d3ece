// The main view's frame: sidebar, tab bar and content, status bar, and the window-wide overlays.
export function WorkspaceFrame() {
  return <div data-testid="workspace-frame" />;
}
