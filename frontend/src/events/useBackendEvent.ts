// Component hook: a backend event subscription that lives as long as the view.
import { useEffect, useRef, useState } from "react";
import { reportError } from "../reporting/crash";
import { listenEvent } from "./listen";

export const EVENT_SUBSCRIPTION_CATEGORY = "shell.event.listen";

/**
 * Hands each payload of `event` to the newest `handler`. Returns whether the
 * shell has confirmed the subscription, so callers can refetch once it is live.
 */
export function useBackendEvent<T = unknown>(event: string, handler: (payload: T) => void): boolean {
  const latest = useRef(handler);
  latest.current = handler;
  const [isListenerReady, setReady] = useState(false);

  useEffect(() => {
    let live = true;
    let unlisten: (() => void) | null = null;
    listenEvent<T>(event, (envelope) => latest.current(envelope.payload)).then(
      (stop) => {
        if (!live) {
          stop();
          return;
        }
        unlisten = stop;
        setReady(true);
      },
      (error) => {
        reportError({ category: EVENT_SUBSCRIPTION_CATEGORY, extra: { eventName: event } }, error);
      },
    );
    return () => {
      live = false;
      setReady(false);
      if (unlisten) {
        try {
          unlisten();
        } catch {
          // Already gone.
        }
        unlisten = null;
      }
    };
  }, [event]);

  return isListenerReady;
}
