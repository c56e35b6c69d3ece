// The sidebar: task sections, chats, builds, archive, files and the collapsed rail.
export function Sidebar() {
  return <nav data-testid="sidebar" />;
}
