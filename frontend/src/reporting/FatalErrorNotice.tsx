// The final notice in place of the app, shared by both outermost boundaries: the app's own
// and the crash-report client's.

/** What the outermost boundary shows in place of the app; it stays until the app restarts. */
export function FatalErrorNotice() {
  return <div role="alert">Something went wrong. Restart korvane.</div>;
}
