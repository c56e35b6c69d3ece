// A component whose code is fetched and parsed the first time it is shown: the page's start
// carries only what the idle window draws, and a web process keeps the code of views shown.
import { lazy, Suspense, type ComponentType } from "react";

/** `load` gives the component; until it has loaded an empty element marked `loadingTestId` stands in. */
export function onFirstUse<Props extends object>(
  load: () => Promise<ComponentType<Props>>,
  loadingTestId: string,
): ComponentType<Props> {
  const Loaded = lazy(async () => ({ default: await load() }));
  return function LoadedOnFirstUse(props: Props) {
    return (
      <Suspense fallback={<div data-testid={loadingTestId} />}>
        <Loaded {...props} />
      </Suspense>
    );
  };
}
