// A dialog's submit that runs once at a time: a second press while the call runs is ignored.
import { useCallback, useRef, useState } from "react";

export function useSingleSubmit(): [boolean, (action: () => Promise<void>) => Promise<void>] {
  const [running, setRunning] = useState(false);
  const inFlight = useRef(false);
  const submit = useCallback(async (action: () => Promise<void>) => {
    if (inFlight.current) return;
    inFlight.current = true;
    setRunning(true);
    try {
      await action();
    } finally {
      inFlight.current = false;
      setRunning(false);
    }
  }, []);
  return [running, submit];
}
