// Whether the view a component sits in is the one on screen. The tab host keeps a few costly
// views mounted but hidden after they were left; work that only matters while a view is seen
// (polling, document-wide keys) asks here and rests while it is hidden.
import { createContext, useContext } from "react";

export const ViewShownContext = createContext(true);

/** True outside any kept view: a component not in the tab host is always on screen. */
export const useViewShown = (): boolean => useContext(ViewShownContext);
