// The status bar's branch segment: the branch against origin at a glance, and the sync menu.
import { useRef, useState } from "react";
import { useShallow } from "zustand/react/shallow";
import { useSyncStatusStore } from "../stores/syncStatusStore";
import { Icon } from "../ui/Icon";
import type { Point } from "../ui/popoverPlacement";
import { runSyncMenuAction } from "./syncMenuActions";
import { offeredItems, syncMenuModel } from "./syncMenuModel";
import {
  displayedSyncState,
  menuSyncState,
  syncChip,
  syncIconTone,
  syncTooltip,
  unknownSyncTooltip,
  type DisplayedSyncState,
  type SyncChip,
} from "./syncState";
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
      received: s.received,
    })),
  );
  const button = useRef<HTMLButtonElement>(null);
  const [anchor, setAnchor] = useState<Point | null>(null);

  const branch = status.baseBranch ?? headBranch;
  if (!branch) return null;

  if (!status.received) {
    // Before the first status the store's defaults would read as "in sync": say nothing is known.
    return (
      <span className={styles.segment} data-sync-state="unknown" title={unknownSyncTooltip(branch)}>
        <Icon name="branch" size="sm" color="inherit" />
        <span className={styles.mono}>{branch}</span>
      </span>
    );
  }

  const derived = displayedSyncState(status);
  const shown = menuSyncState(derived, status.syncing);
  const chip = syncChip(derived, status);
  const model = syncMenuModel(shown, status);
  const items = offeredItems(model.items);
  const open = anchor !== null;

  if (items.length === 0) {
    // Nothing to offer in this state: the segment only tells, and does not promise a click.
    const tooltip = syncTooltip(shown, branch, status).replace(/ Click to [^.]*\.$/, "");
    return (
      <span className={styles.segment} data-sync-state={derived} title={tooltip}>
        <SegmentContent derived={derived} branch={branch} chip={chip} syncing={status.syncing} />
      </span>
    );
  }
  const tooltip = syncTooltip(shown, branch, status);

  return (
    <>
      <button
        ref={button}
        type="button"
        className={`${styles.segment} ${styles.interactive}`}
        data-sync-state={derived}
        data-syncing={status.syncing ? "true" : undefined}
        // Named by the branch and chip it shows (a name without the visible words fails those who
        // speak them to reach it); the tooltip is its description.
        title={tooltip}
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
        <SegmentContent derived={derived} branch={branch} chip={chip} syncing={status.syncing} />
      </button>
      {anchor ? (
        <SyncMenu
          model={{ ...model, items }}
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

interface SegmentContentProps {
  derived: DisplayedSyncState;
  branch: string;
  chip: SyncChip | null;
  syncing: boolean;
}

function SegmentContent({ derived, branch, chip, syncing }: SegmentContentProps) {
  return (
    <>
      <Icon name="branch" size="sm" color={syncIconTone(derived)} />
      <span className={styles.mono}>{branch}</span>
      {chip ? (
        <span
          className={styles.chip}
          data-chip={chip.style}
          data-shimmer={syncing ? "true" : undefined}
          data-testid="sync-chip"
        >
          {chip.text}
        </span>
      ) : null}
    </>
  );
}
