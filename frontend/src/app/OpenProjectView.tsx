// Stand-in for the open-project screen: choose a repository, or one opened before.
import { useEffect, useState } from "react";
import { getRecentProjects } from "../commands/api/project";
import { Button } from "../ui/Button";
import styles from "./Views.module.css";
import { Wordmark } from "./Wordmark";

interface RecentProject {
  name: string;
  path: string;
}

export function OpenProjectView({ onOpen, onOpenRecent }: { onOpen: () => void; onOpenRecent: (path: string) => void }) {
  const [recent, setRecent] = useState<RecentProject[]>([]);
  useEffect(() => {
    let live = true;
    getRecentProjects().then(
      (list) => {
        if (live && Array.isArray(list)) setRecent((list as RecentProject[]).filter((item) => item && typeof item.path === "string"));
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);

  return (
    <main className={styles.view} data-testid="view-open-project">
      <Wordmark />
      <Button onClick={onOpen}>Open repository</Button>
      {recent.length > 0 && (
        <section className={styles.recent} aria-label="Recent projects">
          <h2 className={styles.heading}>Recent projects</h2>
          <ul className={styles.list}>
            {recent.map((project) => (
              <li key={project.path}>
                <button type="button" className={styles.recentItem} onClick={() => onOpenRecent(project.path)}>
                  <span>{project.name || project.path}</span>
                  <span className={styles.path}>{project.path}</span>
                </button>
              </li>
            ))}
          </ul>
        </section>
      )}
    </main>
  );
}
