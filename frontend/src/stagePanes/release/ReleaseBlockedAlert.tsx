// The alert over a release that could not merge: why, the files involved, and the way back to implementation.
import { useState } from "react";
import type { MergeBlock } from "../../tasks/taskState";
import { Button } from "../../ui/Button";
import { Icon } from "../../ui/Icon";
import bannerStyles from "../../taskPage/banners.module.css";
import styles from "./release.module.css";

export const SHOWN_PATHS = 5;

export function ReleaseBlockedAlert({ block, onSendBack }: { block: MergeBlock; onSendBack: () => void }) {
  const [all, setAll] = useState(false);
  const paths = all ? block.paths : block.paths.slice(0, SHOWN_PATHS);
  const hidden = block.paths.length - SHOWN_PATHS;
  const detail = block.detail?.trim() ?? "";
  return (
    <div role="alert" className={styles.blocked} data-testid="release-blocked">
      <Icon name="warning" size="sm" color="inherit" />
      <div className={styles.blockedText}>
        <strong>Release blocked — {block.reason === "conflict" ? "Merge conflict" : "Release merge failed"}</strong>
        {detail !== "" ? <span>{detail}</span> : null}
        {paths.length > 0 ? (
          <ul className={styles.paths}>
            {paths.map((path) => (
              <li key={path}>{path}</li>
            ))}
          </ul>
        ) : null}
        {hidden > 0 ? (
          <button type="button" className={bannerStyles.toggle} onClick={() => setAll(!all)}>
            {all ? "Show less" : `+${hidden} more`}
          </button>
        ) : null}
      </div>
      <Button variant="accent" size="sm" onClick={onSendBack}>
        Send back to implementation
      </Button>
    </div>
  );
}
