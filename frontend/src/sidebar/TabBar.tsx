// The tab bar over the main area.
export function TabBar() {
  return <div data-testid="tab-bar" />;
}
