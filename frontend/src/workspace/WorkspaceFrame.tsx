// The main view's frame: sidebar, tab bar and content, status bar, and the window-wide overlays.
import { useRef } from "react";
import { useKeyboardShortcuts } from "../shortcuts/useKeyboardShortcuts";
import { useWindowTitle } from "./useWindowTitle";
import { useAutoApprover } from "../autonomy/useAutoApprover";
import { useStrandRecovery } from "../autonomy/useStrandRecovery";
import { Sidebar } from "../sidebar/Sidebar";
import { TabBar } from "../sidebar/TabBar";
import { useAppStore } from "../stores/appStore";
import { QuickOpenDialog } from "../taskActions/QuickOpenDialog";
import { onFirstUse } from "../ui/onFirstUse";
import { MainArea } from "./MainArea";
import { SidebarResizeHandle } from "./SidebarResizeHandle";
import { StatusBar } from "./StatusBar";
import styles from "./WorkspaceFrame.module.css";

// The settings are fetched and parsed the first time they open: most windows never open them.
const SettingsOverlay = onFirstUse(
  async () => (await import("../settings/SettingsOverlay")).SettingsOverlay,
  "view-loading",
);

export const MAIN_AREA_ID = "workspace-main-area";

export interface WorkspaceFrameProps {
  /** While the project's profile or design run goes on in the background. */
  backgroundSetupRunning?: boolean;
}

// The toast region and the shortcut help float over every view from the root's services;
// the settings overlay belongs to this frame, mounted afresh at each opening.
export function WorkspaceFrame({ backgroundSetupRunning = false }: WorkspaceFrameProps) {
  useWindowTitle();
  useKeyboardShortcuts();
  useAutoApprover();
  useStrandRecovery();
  const frame = useRef<HTMLDivElement>(null);
  const main = useRef<HTMLElement>(null);
  const collapsed = useAppStore((s) => s.sidebarCollapsed);
  const width = useAppStore((s) => s.sidebarWidth);
  const settingsOpen = useAppStore((s) => s.settingsOpen);

  return (
    <div
      ref={frame}
      className={styles.frame}
      data-testid="workspace-frame"
      data-recording-allow=""
      data-sidebar-collapsed={collapsed ? "" : undefined}
      style={{ "--sidebar-width": `${width}px` } as React.CSSProperties}
    >
      {/* The first Tab stop: past the sidebar's many controls straight to the open tabs. */}
      <a
        className={styles.skipLink}
        href={`#${MAIN_AREA_ID}`}
        onClick={(event) => {
          // Focus moves without the address changing.
          event.preventDefault();
          main.current?.focus();
        }}
      >
        Skip to main area
      </a>
      <div className={styles.body}>
        <div className={styles.sidebar}>
          {/* The handle stands at the sidebar's edge inside its landmark, where a screen reader finds it with the sidebar. */}
          <Sidebar edge={collapsed ? null : <SidebarResizeHandle frameRef={frame} />} />
        </div>
        <main ref={main} id={MAIN_AREA_ID} className={styles.main} tabIndex={-1} aria-label="Main area">
          <TabBar />
          <MainArea />
        </main>
      </div>
      <StatusBar backgroundSetupRunning={backgroundSetupRunning} />
      {settingsOpen ? <SettingsOverlay /> : null}
      <QuickOpenDialog />
    </div>
  );
}
