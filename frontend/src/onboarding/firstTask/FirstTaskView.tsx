// The last onboarding view: the builder's first task, imported from a tracker, written in
// their own words or picked from an agent's suggestions.
import { useMemo, useRef, useState, type KeyboardEvent } from "react";
import { Wordmark } from "../../ui/Wordmark";
import { captureAnalyticsEvent } from "../../reporting/analytics";
import type { RepoInfo } from "../../stores/appStore";
import { Button } from "../../ui/Button";
import { Icon } from "../../ui/Icon";
import { connectedTrackers, trackerCountText } from "../connectedTrackers";
import type { FirstTaskHandlers } from "./firstTaskInputs";
import { DEFAULT_FIRST_TASK_PATH, FIRST_TASK_EVENTS, FIRST_TASK_PATHS, type FirstTaskPath } from "./firstTaskPaths";
import { ImportPanel } from "./ImportPanel";
import { SuggestPanel } from "./SuggestPanel";
import { WritePanel } from "./WritePanel";
import styles from "./FirstTaskView.module.css";

export interface FirstTaskViewProps extends FirstTaskHandlers {
  repoInfo: RepoInfo | null;
  onChangeRepository: () => void;
}

const tabId = (path: FirstTaskPath) => `first-task-tab-${path}`;
const panelId = (path: FirstTaskPath) => `first-task-panel-${path}`;

export function FirstTaskView({
  repoInfo,
  onChangeRepository,
  onWrite,
  onImport,
  onSuggestRequest,
  onSuggestionPick,
}: FirstTaskViewProps) {
  const [selected, setSelected] = useState<FirstTaskPath>(DEFAULT_FIRST_TASK_PATH);
  const trackers = useMemo(() => connectedTrackers(repoInfo?.mcpServers), [repoInfo?.mcpServers]);
  const tabs = useRef<Partial<Record<FirstTaskPath, HTMLButtonElement | null>>>({});

  const select = (path: FirstTaskPath) => {
    if (path === selected) return;
    setSelected(path);
    captureAnalyticsEvent(FIRST_TASK_EVENTS.pathSelected, { path });
  };

  // Arrow keys move between the tiles as in any tab list, selecting the one they land on.
  const onTileKey = (event: KeyboardEvent<HTMLButtonElement>) => {
    const step =
      event.key === "ArrowRight" || event.key === "ArrowDown"
        ? 1
        : event.key === "ArrowLeft" || event.key === "ArrowUp"
          ? -1
          : 0;
    if (step === 0) return;
    event.preventDefault();
    const at = FIRST_TASK_PATHS.findIndex((tile) => tile.path === selected);
    const next = FIRST_TASK_PATHS[(at + step + FIRST_TASK_PATHS.length) % FIRST_TASK_PATHS.length].path;
    select(next);
    tabs.current[next]?.focus();
  };

  return (
    <main className={styles.view} data-testid="view-first-task">
      <header className={styles.header}>
        <div className={styles.headerTop}>
          <Wordmark />
          <Button variant="ghost" size="sm" onClick={onChangeRepository}>
            <Icon name="folder" size="sm" color="inherit" />
            Change repository
          </Button>
        </div>
        <h1 className={styles.title}>Start your first task</h1>
        <p className={styles.subtitle}>
          Choose how you'd like to begin. You can switch between these anytime — nothing is locked in.
        </p>
      </header>

      <div className={styles.tiles} role="tablist" aria-label="How to start your first task">
        {FIRST_TASK_PATHS.map((tile) => {
          const chosen = tile.path === selected;
          return (
            <button
              key={tile.path}
              ref={(element) => {
                tabs.current[tile.path] = element;
              }}
              type="button"
              role="tab"
              id={tabId(tile.path)}
              aria-selected={chosen}
              aria-controls={panelId(tile.path)}
              tabIndex={chosen ? 0 : -1}
              className={styles.tile}
              data-chosen={chosen ? "true" : undefined}
              onClick={() => select(tile.path)}
              onKeyDown={onTileKey}
            >
              <Icon name={tile.icon} color={chosen ? "active" : "default"} />
              <span className={styles.tileTitle}>{tile.title}</span>
              <span className={styles.tileDescription}>{tile.description}</span>
              {tile.path === "import" && trackers.length > 0 ? (
                <span className={styles.tileTrackers}>{`${trackerCountText(trackers.length)} connected`}</span>
              ) : null}
            </button>
          );
        })}
      </div>

      {/* Every panel stays mounted, so switching paths keeps what each one holds. */}
      <section
        className={styles.panel}
        role="tabpanel"
        id={panelId("import")}
        aria-labelledby={tabId("import")}
        hidden={selected !== "import"}
      >
        <ImportPanel trackers={trackers} onImport={onImport} />
      </section>
      <section
        className={styles.panel}
        role="tabpanel"
        id={panelId("write")}
        aria-labelledby={tabId("write")}
        hidden={selected !== "write"}
      >
        <WritePanel onWrite={onWrite} />
      </section>
      <section
        className={styles.panel}
        role="tabpanel"
        id={panelId("suggest")}
        aria-labelledby={tabId("suggest")}
        hidden={selected !== "suggest"}
      >
        <SuggestPanel onSuggestRequest={onSuggestRequest} onSuggestionPick={onSuggestionPick} />
      </section>

      <p className={styles.safeNote}>
        <Icon name="branch" size="sm" />
        <span>
          <strong>Safe to try.</strong> korvane works on a separate branch in an isolated worktree — your current branch
          stays untouched, and nothing is committed, merged, or pushed without your review.
        </span>
      </p>
    </main>
  );
}
