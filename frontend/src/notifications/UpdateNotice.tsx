// The self-update offer at the foot of the sidebar: offered, downloading, restarting or failed.
import { useAppStore } from "../stores/appStore";
import { useUpdaterStore } from "../stores/updaterStore";
import { Badge } from "../ui/Badge";
import { Button } from "../ui/Button";
import { Icon } from "../ui/Icon";
import styles from "./UpdateNotice.module.css";

const SHOWN = new Set(["available", "downloading", "ready", "error"]);

export function UpdateNotice() {
  const { status, info, downloadProgress, error, deferred, downloadAndInstall, defer, reopen, retry } =
    useUpdaterStore();
  const collapsed = useAppStore((s) => s.sidebarCollapsed);
  const toggleSidebar = useAppStore((s) => s.toggleSidebar);
  const openChangelog = useAppStore((s) => s.openChangelog);
  if (!info || !SHOWN.has(status)) return null;
  const v = `v${info.version}`;

  if (collapsed) {
    return (
      <button
        type="button"
        className={styles.glyph}
        aria-label={`Update ${v} ready — expand sidebar`}
        onClick={toggleSidebar}
      >
        <Icon name={status === "error" ? "warning" : "download"} color="inherit" />
        {status === "available" && !deferred ? <span className={styles.dot} data-testid="update-dot" /> : null}
      </button>
    );
  }
  if (deferred) {
    return (
      <button type="button" className={styles.pill} aria-label={`Update ${v} ready — open`} onClick={reopen}>
        Update ready <Badge variant="active">{v}</Badge>
      </button>
    );
  }
  const dismiss = (
    <button type="button" className={styles.close} aria-label="Dismiss update notice" onClick={defer}>
      <Icon name="close" size="sm" color="inherit" />
    </button>
  );
  if (status === "downloading") {
    return (
      <div className={styles.card}>
        <div className={styles.head}>
          <span className={styles.title}>Downloading</span>
          <Badge variant="active">{v}</Badge>
        </div>
        <div
          className={styles.track}
          role="progressbar"
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={downloadProgress}
        >
          <div className={styles.fill} style={{ width: `${downloadProgress}%` }} />
        </div>
        <span className={styles.label}>{downloadProgress}%</span>
      </div>
    );
  }
  if (status === "ready") {
    return (
      <div className={styles.card}>
        <span className={styles.title}>Restarting into {v}</span>
        <span className={styles.label}>Reopening on the new version</span>
      </div>
    );
  }
  if (status === "error") {
    return (
      <div className={styles.card} role="alert">
        <div className={styles.head}>
          <span className={styles.title}>Update failed</span>
          {dismiss}
        </div>
        <p className={styles.error}>{error}</p>
        <Button size="sm" variant="secondary" onClick={() => void retry()}>
          Retry
        </Button>
      </div>
    );
  }
  return (
    <div className={styles.card}>
      <div className={styles.head}>
        <span className={styles.title}>Update available</span>
        {dismiss}
      </div>
      <Badge variant="active">{v}</Badge>
      <div className={styles.actions}>
        {info.notes ? (
          <Button size="sm" variant="ghost" onClick={openChangelog}>
            View changelog
          </Button>
        ) : null}
        <Button size="sm" onClick={() => void downloadAndInstall()}>
          Update now
        </Button>
      </div>
    </div>
  );
}
