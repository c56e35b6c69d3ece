// The changelog tab: the release history shipped with the application.
export function ChangelogView() {
  return <div data-testid="changelog-view" />;
}
