// The sidebar's Backlog section: the newest ideas not yet tasks, the way to capture one, and the
// way into the backlog tab.
import type { BacklogItem } from "../stores/backlogStore";
import { SECTION_STATES } from "../storage/sectionStates";
import { useBacklogStore } from "../stores/backlogStore";
import { CollapsibleRegion, useDisclosure } from "../ui/disclosure";
import { SectionHeader } from "../ui/SectionHeader";
import { openBacklogTab } from "./itemActions";
import { groomingFailed, groomingInProgress, isPromoted, itemTitle, textField } from "./itemFields";
import { useItemDialogs } from "./useItemDialogs";
import styles from "./SidebarBacklogSection.module.css";

export const SIDEBAR_BACKLOG_ROWS = 10;
const REGION_ID = "sidebar-section-backlog";

export interface SidebarBacklogSectionProps {
  onCapture: () => void;
}

const newestFirst = (a: BacklogItem, b: BacklogItem) =>
  (a.createdAt ?? "") < (b.createdAt ?? "") ? 1 : (a.createdAt ?? "") > (b.createdAt ?? "") ? -1 : 0;

export function sidebarRowTooltip(item: BacklogItem): string {
  const error = textField(item.groomingError);
  return groomingFailed(item) && error ? `Grooming failed: ${error}` : itemTitle(item);
}

export function SidebarBacklogSection({ onCapture }: SidebarBacklogSectionProps) {
  const items = useBacklogStore((s) => s.items);
  const disclosure = useDisclosure({
    defaultOpen: SECTION_STATES.backlog.defaultOpen,
    persistKey: SECTION_STATES.backlog.key,
  });
  const dialogs = useItemDialogs();

  const drafts = Object.values(items)
    .filter((item): item is BacklogItem => item !== undefined && !isPromoted(item))
    .sort(newestFirst);
  const openTab = () => {
    useBacklogStore.getState().setSelectedItem(null);
    openBacklogTab();
  };
  const inspect = (id: string) => {
    useBacklogStore.getState().setSelectedItem(id);
    openBacklogTab();
  };

  return (
    <section aria-label="Backlog" className={styles.section}>
      <SectionHeader
        label="Backlog"
        count={drafts.length}
        open={disclosure.open}
        onToggle={disclosure.toggle}
        onLabelClick={openTab}
        onAdd={onCapture}
        addLabel="Capture an idea"
        controlsId={REGION_ID}
      />
      <CollapsibleRegion open={disclosure.open} id={REGION_ID}>
        {disclosure.open ? (
          drafts.length === 0 ? (
            <p className={styles.empty}>No ideas yet</p>
          ) : (
            <div className={styles.rows}>
              {drafts.slice(0, SIDEBAR_BACKLOG_ROWS).map((item) => {
                const title = itemTitle(item);
                const duplicate = textField(item.duplicateOf);
                const duplicateOf = duplicate ? (textField(items[duplicate]?.title) ?? duplicate) : null;
                return (
                  <button
                    key={item.id}
                    type="button"
                    className={styles.row}
                    title={sidebarRowTooltip(item)}
                    // The name holds the visible "Dup" too, so a builder who says what they see reaches the row.
                    aria-label={`Open backlog item: ${title}${duplicateOf ? ` Dup, possible duplicate of ${duplicateOf}` : ""}`}
                    onClick={() => inspect(item.id)}
                    onContextMenu={(event) => dialogs.openMenu(item, event)}
                  >
                    <span className={styles.title} data-shimmer={groomingInProgress(item) ? "true" : undefined}>
                      {title}
                    </span>
                    {/* A space between title and mark, which the row's flex layout does not show: the row's
                        text reads "title Dup", as its name does, not "titleDup". */}
                    {duplicate ? " " : null}
                    {duplicate ? (
                      <span className={styles.dup} title={`Possible duplicate of ${duplicateOf}`}>
                        Dup
                      </span>
                    ) : null}
                  </button>
                );
              })}
              {drafts.length > SIDEBAR_BACKLOG_ROWS ? (
                <button type="button" className={styles.viewAll} onClick={openTab}>
                  View all in backlog →
                </button>
              ) : null}
            </div>
          )
        ) : null}
      </CollapsibleRegion>
      {dialogs.element}
    </section>
  );
}
