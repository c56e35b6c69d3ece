// The open-project view: choose a folder, or one opened before, with the assurance that
// everything stays on the builder's machine.
import { useEffect, useState } from "react";
import { Wordmark } from "../ui/Wordmark";
import { getRecentProjects } from "../commands/api/project";
import { Button } from "../ui/Button";
import { Icon } from "../ui/Icon";
import surfaces from "../ui/surfaces.module.css";
import { useOpenProjectStore } from "./openProjectStore";
import styles from "./OpenProjectView.module.css";

interface RecentProject {
  name: string;
  path: string;
}

function recentProjects(list: unknown): RecentProject[] {
  if (!Array.isArray(list)) return [];
  return list
    .filter(
      (item): item is { name?: unknown; path: string } =>
        item !== null && typeof item === "object" && typeof item.path === "string" && item.path !== "",
    )
    .map((item) => ({
      name: typeof item.name === "string" && item.name !== "" ? item.name : item.path,
      path: item.path,
    }));
}

export interface OpenProjectViewProps {
  /** Shows the folder picker and opens the chosen folder. */
  onOpenFolder: () => void;
  onOpenPath: (path: string) => void;
}

export function OpenProjectView({ onOpenFolder, onOpenPath }: OpenProjectViewProps) {
  const opening = useOpenProjectStore((s) => s.opening);
  const error = useOpenProjectStore((s) => s.error);
  const [recent, setRecent] = useState<RecentProject[]>([]);
  useEffect(() => {
    let live = true;
    getRecentProjects().then(
      (list) => {
        if (live) setRecent(recentProjects(list));
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);

  return (
    <main className={styles.view} data-testid="view-open-project">
      {/* The wordmark says whose window this is; the heading says what it is for. */}
      <h1 className={surfaces.visuallyHidden}>Open a project</h1>
      <Wordmark />
      <p className={styles.line}>Open any folder to get started. A git repository is ideal, but not required.</p>
      <Button size="lg" disabled={opening} onClick={onOpenFolder}>
        {opening ? "Opening..." : "Open folder"}
      </Button>
      {error !== null && error !== "" ? (
        <p className={styles.error} role="alert">
          {error}
        </p>
      ) : null}
      <section className={styles.assurance} data-testid="local-only-assurance" aria-labelledby="local-only-title">
        <Icon name="lock" color="success" />
        <div>
          <h2 id="local-only-title" className={styles.assuranceTitle}>
            Everything stays on your machine.
          </h2>
          <p className={styles.assuranceText}>
            korvane runs locally. Only Claude Code ever touches your code — korvane never edits it, and never collects
            anything about your codebase.
          </p>
        </div>
      </section>
      {recent.length > 0 ? (
        <section className={styles.recent} aria-labelledby="recent-projects-title">
          <h2 id="recent-projects-title" className={styles.recentHeading}>
            Recent projects
          </h2>
          <ul className={styles.list}>
            {recent.map((project) => (
              <li key={project.path}>
                <button
                  type="button"
                  className={styles.recentItem}
                  aria-label={`${project.name} — ${project.path}`}
                  disabled={opening}
                  onClick={() => onOpenPath(project.path)}
                >
                  <span className={styles.recentName}>{project.name}</span>
                  <span className={styles.recentPath}>{project.path}</span>
                </button>
              </li>
            ))}
          </ul>
        </section>
      ) : null}
    </main>
  );
}
