// The changelog tab: the release history shipped with the application.
import { useEffect, useRef, useState } from "react";
import { getChangelog } from "../commands/api/project";
import { MarkdownContent } from "./MarkdownContent";
import styles from "./ChangelogView.module.css";

type History = { state: "loading" } | { state: "shown"; markdown: string } | { state: "missing" };

export function ChangelogView() {
  const [history, setHistory] = useState<History>({ state: "loading" });
  const asked = useRef(false);

  useEffect(() => {
    // Asked once per opening, even when a development re-mount runs the effect again.
    if (asked.current) return;
    asked.current = true;
    getChangelog().then(
      (value) => {
        const markdown = typeof value === "string" ? value : "";
        setHistory(markdown.trim() ? { state: "shown", markdown } : { state: "missing" });
      },
      () => setHistory({ state: "missing" }),
    );
  }, []);

  return (
    <div className={styles.view} data-testid="changelog-view">
      {history.state === "loading" ? (
        <p className={styles.note}>Loading...</p>
      ) : (
        <article className={styles.page}>
          <h1 className={styles.title}>Changelog</h1>
          {history.state === "shown" ? (
            <MarkdownContent source={history.markdown} />
          ) : (
            <p className={styles.note}>No release history is available.</p>
          )}
        </article>
      )}
    </div>
  );
}
