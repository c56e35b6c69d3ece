// The content under the tab bar: the active tab's view, or the welcome state.
export function MainArea() {
  return <div data-testid="main-area" />;
}
