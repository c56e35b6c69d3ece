// The completion mode the project will be in after Continue, from the configuration the back end
// reads when the setting-up view mounts; null while it is read, and when it could not be.
import { useEffect, useState } from "react";
import { readConfig } from "../../commands/api/config";
import { completionAfterSetup, type CompletionMode } from "./completionAfterSetup";

export function useCompletionAfterSetup(read: () => Promise<unknown> = readConfig): CompletionMode | null {
  const [completion, setCompletion] = useState<CompletionMode | null>(null);
  useEffect(() => {
    let cancelled = false;
    read().then(
      (config) => {
        if (!cancelled) setCompletion(completionAfterSetup(config));
      },
      (error) => {
        if (!cancelled) console.error("[setup] failed to read the configuration", error);
      },
    );
    return () => {
      cancelled = true;
    };
  }, []);
  return completion;
}
