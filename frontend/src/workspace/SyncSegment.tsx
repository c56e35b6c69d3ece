// The status bar's branch segment: the branch against origin at a glance, and the sync menu.
import { useRef, useState } from "react";
import { useShallow } from "zustand/react/shallow";
import { useSyncStatusStore } from "../stores/syncStatusStore";
import { Icon } from "../ui/Icon";
import type { Point } from "../ui/popoverPlacement";
import { runSyncMenuAction } from "./syncMenuActions";
import { syncMenuModel } from "./syncMenuModel";
import { displayedSyncState, menuSyncState, syncChip, syncIconTone, syncTooltip } from "./syncState";
import { SyncMenu } from "./SyncMenu";
import styles from "./StatusBar.module.css";

export function SyncSegment({ headBranch }: { headBranch: string | null }) {
  const status = useSyncStatusStore(
    useShallow((s) => ({
      mode: s.mode,
      commitsAhead: s.commitsAhead,
      commitsBehind: s.commitsBehind,
      queuedArtifactCommits: s.queuedArtifactCommits,
      pushOverdueSince: s.pushOverdueSince,
      lastSync: s.lastSync,
      saveBlocked: s.saveBlocked,
      diverged: s.diverged,
      syncing: s.syncing,
      baseBranch: s.baseBranch,
    })),
  );
  const button = useRef<HTMLButtonElement>(null);
  const [anchor, setAnchor] = useState<Point | null>(null);

  const branch = status.baseBranch ?? headBranch;
  if (!branch) return null;

  const derived = displayedSyncState(status);
  const shown = menuSyncState(derived, status.syncing);
  const chip = syncChip(derived, status);
  const tooltip = syncTooltip(shown, branch, status);
  const open = anchor !== null;

  return (
    <>
      <button
        ref={button}
        type="button"
        className={`${styles.segment} ${styles.interactive}`}
        data-sync-state={derived}
        data-syncing={status.syncing ? "true" : undefined}
        title={tooltip}
        aria-label={tooltip}
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => {
          if (open) {
            setAnchor(null);
            return;
          }
          const rect = button.current!.getBoundingClientRect();
          setAnchor({ x: rect.left, y: rect.top });
        }}
      >
        <Icon name="branch" size="sm" color={syncIconTone(derived)} />
        <span className={styles.mono}>{branch}</span>
        {chip ? (
          <span className={styles.chip} data-chip={chip.style} data-shimmer={status.syncing ? "true" : undefined} data-testid="sync-chip">
            {chip.text}
          </span>
        ) : null}
      </button>
      {anchor ? (
        <SyncMenu
          model={syncMenuModel(shown, status)}
          state={shown}
          anchor={anchor}
          anchorRef={button}
          onSelect={(item) => void runSyncMenuAction(item.action)}
          onClose={() => setAnchor(null)}
        />
      ) : null}
    </>
  );
}
