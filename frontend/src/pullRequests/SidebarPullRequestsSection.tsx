// The sidebar's Pull requests group: each waiting task with the state of its pull request, and the way to the queue.
import { SECTION_STATES } from "../storage/sectionStates";
import { PULL_REQUESTS_TAB_ID, useAppStore } from "../stores/appStore";
import { usePullRequestPolling, usePullRequestQueueStore } from "../stores/pullRequestQueueStore";
import type { TaskSummary } from "../tasks/types";
import { SectionHeader } from "../ui/SectionHeader";
import { CollapsibleRegion, useDisclosure } from "../ui/disclosure";
import surfaces from "../ui/surfaces.module.css";
import { sidebarRowState } from "./rowDisplay";
import styles from "./SidebarPullRequestsSection.module.css";

const MAX_ROWS = 10;
const REGION_ID = "sidebar-section-pull-requests";

export const openPullRequestsTab = () =>
  useAppStore.getState().openTab({ id: PULL_REQUESTS_TAB_ID, title: "Pull requests", type: "pull-requests" });

/** The rows and the link, shared by the section and the collapsed sidebar's flyout. */
function PullRequestRows({ tasks, onSelect }: { tasks: readonly TaskSummary[]; onSelect: () => void }) {
  const rows = usePullRequestQueueStore((s) => s.rows);
  const setupNeeded = usePullRequestQueueStore((s) => s.setupNeeded);
  const lastSuccessAt = usePullRequestQueueStore((s) => s.lastSuccessAt);
  const open = () => {
    openPullRequestsTab();
    onSelect();
  };
  return (
    <div className={styles.list}>
      {tasks.slice(0, MAX_ROWS).map((task) => {
        const { label, tier } = sidebarRowState(task.id, { rows, setupNeeded, lastSuccessAt });
        return (
          // The row's name is its visible text with the hidden words before it, so it still reads
          // as what it shows: a name that lost the visible text would mislead voice control.
          <button key={task.id} type="button" className={styles.row} data-task-id={task.id} onClick={open}>
            <span className={surfaces.visuallyHidden}>Open pull requests dashboard — </span>
            <span className={styles.title}>{task.title}</span>{" "}
            <span className={styles.state} data-tier={tier}>
              {label}
            </span>
          </button>
        );
      })}
      <button type="button" className={styles.viewAll} onClick={open}>
        View all in pull requests →
      </button>
    </div>
  );
}

/** Hidden while no task waits on its pull request; polls the queue while shown. */
export function SidebarPullRequestsSection({ tasks }: { tasks: readonly TaskSummary[] }) {
  usePullRequestPolling(tasks.length > 0);
  const disclosure = useDisclosure({
    defaultOpen: SECTION_STATES["pull-requests"].defaultOpen,
    persistKey: SECTION_STATES["pull-requests"].key,
  });
  if (tasks.length === 0) return null;
  return (
    <section aria-label="Pull requests">
      <SectionHeader
        label="Pull requests"
        count={tasks.length}
        open={disclosure.open}
        onToggle={disclosure.toggle}
        onLabelClick={openPullRequestsTab}
        controlsId={REGION_ID}
      />
      <CollapsibleRegion open={disclosure.open} id={REGION_ID}>
        {disclosure.open ? <PullRequestRows tasks={tasks} onSelect={() => {}} /> : null}
      </CollapsibleRegion>
    </section>
  );
}

/** The same rows in the collapsed sidebar's flyout; choosing one closes it. */
export function SidebarPullRequestsFlyout({
  tasks,
  onSelect,
}: {
  tasks: readonly TaskSummary[];
  onSelect: () => void;
}) {
  usePullRequestPolling(tasks.length > 0);
  return <PullRequestRows tasks={tasks} onSelect={onSelect} />;
}
