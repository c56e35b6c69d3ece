// Entry module of the page.
import "./styles/index.css";
import { boot } from "./boot";

// A failed start (no root element) surfaces as an uncaught error, not as a rejection nothing
// handles: thrown from a queued task, it reaches the window's error handlers (the back end's
// log, the crash-report client's) as any uncaught error does.
boot().catch((error: unknown) =>
  queueMicrotask(() => {
    throw error;
  }),
);
