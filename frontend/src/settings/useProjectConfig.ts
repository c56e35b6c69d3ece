// The project configuration the overlay shows, and its saves. A save never writes back the
// record read when the overlay opened: it reads the stored configuration again, applies only
// its own change and sends that with the record it read, so the back end stores only the
// change and a change made meanwhile elsewhere is kept. Saves run one after another, each
// reading what the previous one wrote.
//
// What is shown is always the last record known to be stored (read or written) with the changes
// still on their way applied over it in order. A failed save drops only its own change, so the
// display never shows a value the file lacks, and a finished save never hides a queued one.
import { useCallback, useEffect, useRef, useState } from "react";
import { readConfig, writeConfig } from "../commands/api/config";
import { displayError } from "../commands/errors";
import { addToast } from "../stores/toastStore";
import type { ConfigChange, ConfigRecord } from "./configFieldMerges";

export type ConfigLoad = "loading" | "loaded" | "failed";

export interface ProjectConfig {
  config: ConfigRecord | null;
  load: ConfigLoad;
  /** Shows the change at once, then stores it; a failure takes only this change back. */
  save: (change: ConfigChange) => Promise<void>;
  /** Shows a configuration the back end answered with (a reset). */
  replace: (config: ConfigRecord) => void;
}

const asRecord = (value: unknown): ConfigRecord =>
  value && typeof value === "object" && !Array.isArray(value) ? (value as ConfigRecord) : {};

/** One queued save; its own object, so two saves of the same change are told apart. */
interface PendingChange {
  change: ConfigChange;
}

export function useProjectConfig(): ProjectConfig {
  const [config, setConfig] = useState<ConfigRecord | null>(null);
  const [load, setLoad] = useState<ConfigLoad>("loading");
  const confirmed = useRef<ConfigRecord | null>(null);
  const pending = useRef<PendingChange[]>([]);
  const queue = useRef<Promise<void>>(Promise.resolve());

  const refresh = useCallback(() => {
    const base = confirmed.current;
    setConfig(base === null ? null : pending.current.reduce((shown, { change }) => change(shown), base));
  }, []);

  const confirm = useCallback(
    (stored: ConfigRecord) => {
      confirmed.current = stored;
      refresh();
    },
    [refresh],
  );

  useEffect(() => {
    let live = true;
    readConfig().then(
      (value) => {
        if (!live) return;
        confirm(asRecord(value));
        setLoad("loaded");
      },
      (error) => {
        if (!live) return;
        setLoad("failed");
        addToast(displayError(error), "error");
      },
    );
    return () => {
      live = false;
    };
  }, [confirm]);

  const save = useCallback(
    (change: ConfigChange) => {
      const entry: PendingChange = { change };
      pending.current = [...pending.current, entry];
      refresh();
      const settle = () => {
        pending.current = pending.current.filter((other) => other !== entry);
      };
      const run = async () => {
        try {
          const stored = asRecord(await readConfig());
          // What the file holds now is as confirmed as a write: it shows changes made elsewhere.
          confirmed.current = stored;
          const written = change(stored);
          // With what it was made on, the back end lays only this change over the file as it
          // stands, so another window's save between this read and this write is kept too.
          await writeConfig(written, stored);
          settle();
          confirm(written);
          addToast("Settings saved", "success");
        } catch (error) {
          settle();
          refresh();
          addToast(displayError(error), "error");
        }
      };
      const next = queue.current.then(run);
      queue.current = next;
      return next;
    },
    [confirm, refresh],
  );

  return { config, load, save, replace: confirm };
}
