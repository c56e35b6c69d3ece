// The repository's files that a task's worktree needs copied in (ignored configuration and the
// like), detected once when the setting-up view mounts and written with the defaults on Continue.
import { useEffect, useState } from "react";
import { detectWorktreeAssets } from "../../commands/api/config";

export function useWorktreeAssets(detect: () => Promise<unknown> = detectWorktreeAssets): string[] {
  const [assets, setAssets] = useState<string[]>([]);
  useEffect(() => {
    let cancelled = false;
    detect().then(
      (list) => {
        if (!cancelled && Array.isArray(list))
          setAssets(list.filter((path): path is string => typeof path === "string"));
      },
      (error) => {
        if (!cancelled) console.error("[setup] failed to detect worktree assets", error);
      },
    );
    return () => {
      cancelled = true;
    };
  }, []);
  return assets;
}
