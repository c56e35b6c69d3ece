// A component whose code is fetched and parsed the first time it is shown: the page's start
// carries only what the idle window draws, and a web process keeps the code of views shown.
import { lazy, Suspense, type ComponentType } from "react";
import surfaces from "./surfaces.module.css";

/**
 * `load` gives the component; until it has loaded an empty element marked `loadingTestId` stands
 * in, holding, for a component that heads a view of its own, `loadingHeading` as that view's top
 * heading (out of sight), so the view is never without one while its code arrives.
 */
export function onFirstUse<Props extends object>(
  load: () => Promise<ComponentType<Props>>,
  loadingTestId: string,
  loadingHeading?: string,
): ComponentType<Props> {
  const Loaded = lazy(async () => ({ default: await load() }));
  const placeholder = (
    <div data-testid={loadingTestId}>
      {loadingHeading ? <h1 className={surfaces.visuallyHidden}>{loadingHeading}</h1> : null}
    </div>
  );
  return function LoadedOnFirstUse(props: Props) {
    return (
      <Suspense fallback={placeholder}>
        <Loaded {...props} />
      </Suspense>
    );
  };
}
