// The links between a task and the tasks it follows from or that follow it up.
import { useAppStore } from "../stores/appStore";
import { useTaskStore } from "../stores/taskStore";
import { lineage } from "./followUps";
import styles from "./FollowUpLinks.module.css";

export interface FollowUpLinksProps {
  taskId: string;
  followsFrom?: string | null;
  followedUpBy?: unknown;
}

export function FollowUpLinks({ taskId, followsFrom, followedUpBy }: FollowUpLinksProps) {
  const tasks = useTaskStore((state) => state.tasks);
  const openTab = useAppStore((state) => state.openTab);
  const links = lineage(taskId, followsFrom, followedUpBy, tasks);
  const open = (id: string, title: string) => openTab({ id, title, type: "task" });

  switch (links.kind) {
    case "parent": {
      const text = `Follows from: ${links.title}`;
      return (
        <button type="button" className={styles.link} title={text} onClick={() => open(links.id, links.title)}>
          {text}
        </button>
      );
    }
    case "parent-deleted":
      return (
        <span className={styles.gone} title={`Parent task ${links.id} no longer exists`}>
          Follows from {links.id} (parent deleted)
        </span>
      );
    case "follow-ups":
      return (
        <span className={styles.group}>
          <span className={styles.caption}>Followed up by:</span>
          {links.shown.map((task) => (
            <button
              key={task.id}
              type="button"
              className={styles.chip}
              title={task.title}
              onClick={() => open(task.id, task.title)}
            >
              {task.title}
            </button>
          ))}
          {links.more > 0 ? (
            // A named note: a bare span may not carry a name of its own.
            <span className={styles.more} role="note" aria-label={`${links.more} more follow-ups`}>
              + {links.more} more
            </span>
          ) : null}
        </span>
      );
    case "none":
      return null;
  }
}
