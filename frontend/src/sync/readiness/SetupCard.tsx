// The frame of a setting-up card: a title, a one-line summary with its badge, and what to do.
import type { ReactNode } from "react";
import { Badge } from "../../ui/Badge";
import styles from "./SetupCard.module.css";

export interface SetupCardProps {
  title: string;
  summary?: ReactNode;
  badge?: "Pass" | "Fail";
  tone: "fail" | "pass" | "unknown";
  children?: ReactNode;
}

export function SetupCard({ title, summary, badge, tone, children }: SetupCardProps) {
  return (
    <section className={styles.card} data-tone={tone} aria-label={title}>
      <div className={styles.head}>
        <h3 className={styles.title}>{title}</h3>
        {badge ? <Badge variant={badge === "Pass" ? "success" : "error"}>{badge}</Badge> : null}
      </div>
      {summary ? <p className={styles.summary}>{summary}</p> : null}
      {children}
    </section>
  );
}

export { styles as setupCardStyles };
