// A dialog's submit that runs once at a time: a second press while the call runs is ignored.
// A press by the pointer first lets the keys typed before it land (see typingSettled), and only
// then marks the dialog busy, since a busy dialog's fields no longer take keys.
import { useCallback, useRef, useState } from "react";
import { typingSettled } from "../ui/typingSettled";

export function useSingleSubmit(): [boolean, (action: () => Promise<void>) => Promise<void>] {
  const [running, setRunning] = useState(false);
  const inFlight = useRef(false);
  const submit = useCallback(async (action: () => Promise<void>) => {
    if (inFlight.current) return;
    inFlight.current = true;
    try {
      const arriving = typingSettled();
      if (arriving) await arriving;
      setRunning(true);
      await action();
    } finally {
      inFlight.current = false;
      setRunning(false);
    }
  }, []);
  return [running, submit];
}
