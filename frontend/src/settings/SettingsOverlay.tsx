// The settings overlay over the whole main view: a tab list of the sections beside their panels,
// all mounted at once so that switching keeps each section's state.
import { useEffect, useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import { useAppStore } from "../stores/appStore";
import { useFocusAfterOpen } from "../taskActions/dialogTiming";
import { Dialog } from "../ui/Dialog";
import { Icon } from "../ui/Icon";
import { setDefaultsField, setRunCommand, setTier, tierFlags } from "./configFieldMerges";
import { DangerZoneSection } from "./DangerZoneSection";
import { GeneralSection } from "./GeneralSection";
import { GitSyncSection } from "./gitSync/GitSyncSection";
import { PermissionsSection } from "./PermissionsSection";
import { PrivacySection } from "./PrivacySection";
import { initialSection, panelId, SETTINGS_SECTIONS, tabId, type SettingsSectionId } from "./settingsSections";
import { useProjectConfig } from "./useProjectConfig";
import styles from "./SettingsOverlay.module.css";

const closeSettings = () => useAppStore.getState().closeSettings();

export function SettingsOverlay() {
  return (
    <Dialog open onClose={closeSettings} label="Settings" size="full" className={styles.overlay}>
      <SettingsFrame />
    </Dialog>
  );
}

/**
 * Escape in a dialog opened from a section closes that dialog only: its key press must not go
 * on to the overlay's own dialog, which would close settings as well.
 */
function keepEscapeInNestedDialog(event: KeyboardEvent<HTMLElement>): void {
  if (event.key !== "Escape" || !(event.target instanceof Element)) return;
  const nearest = event.target.closest("dialog");
  if (nearest && nearest.parentElement?.closest("dialog")) event.stopPropagation();
}

function SettingsFrame() {
  // The open target is read once and consumed: a later opening without one starts on General.
  const [target] = useState(() => useAppStore.getState().settingsInitialTarget);
  const [selected, setSelected] = useState<SettingsSectionId>(() => initialSection(target));
  const closeButton = useRef<HTMLButtonElement>(null);
  const tabs = useRef<HTMLDivElement>(null);
  const project = useProjectConfig();
  useFocusAfterOpen(closeButton);

  useEffect(() => {
    useAppStore.setState({ settingsInitialTarget: null });
  }, []);

  const configDisabled = project.load !== "loaded" || project.config === null;
  const { save } = project;

  const panels: Record<SettingsSectionId, ReactNode> = {
    general: (
      <GeneralSection
        config={project.config}
        disabled={configDisabled}
        onSave={(text) => void save(setRunCommand(text))}
      />
    ),
    sync: (
      <GitSyncSection
        config={project.config}
        disabled={configDisabled}
        onWorktreeAssetsChange={(paths) => void save(setDefaultsField("worktreeAssets", paths))}
        onBaseBranchChange={(branch) => void save(setDefaultsField("baseBranch", branch))}
        onAutoPushChange={(enabled) => void save(setDefaultsField("autoPushEnabled", enabled))}
        onCompletionModeChange={(mode) => void save(setDefaultsField("completionMode", mode))}
        syncLogInitiallyOpen={target?.openSyncLog === true}
      />
    ),
    privacy: <PrivacySection />,
    permissions: (
      <PermissionsSection
        tiers={tierFlags(project.config)}
        disabled={configDisabled}
        onTierChange={(key, enabled) => void save(setTier(key, enabled))}
      />
    ),
    danger: <DangerZoneSection onReset={project.replace} />,
  };

  // Arrow keys walk the vertical tab list, Home and End jump to its ends.
  const onTabKey = (event: KeyboardEvent<HTMLDivElement>) => {
    const index = SETTINGS_SECTIONS.findIndex((section) => section.id === selected);
    const last = SETTINGS_SECTIONS.length - 1;
    const next =
      event.key === "ArrowDown"
        ? (index + 1) % SETTINGS_SECTIONS.length
        : event.key === "ArrowUp"
          ? (index + last) % SETTINGS_SECTIONS.length
          : event.key === "Home"
            ? 0
            : event.key === "End"
              ? last
              : -1;
    if (next < 0) return;
    event.preventDefault();
    const section = SETTINGS_SECTIONS[next].id;
    setSelected(section);
    tabs.current?.querySelector<HTMLElement>(`#${tabId(section)}`)?.focus();
  };

  return (
    <div className={styles.frame} onKeyDown={keepEscapeInNestedDialog}>
      <header className={styles.header}>
        <h1 className={styles.title}>Settings</h1>
        <button
          ref={closeButton}
          type="button"
          className={styles.close}
          aria-label="Close settings"
          title="Close settings"
          onClick={closeSettings}
        >
          <Icon name="close" size="md" color="inherit" />
        </button>
      </header>
      <div className={styles.body}>
        <div
          ref={tabs}
          role="tablist"
          aria-label="Settings sections"
          aria-orientation="vertical"
          className={styles.tabs}
          onKeyDown={onTabKey}
        >
          {SETTINGS_SECTIONS.map((section) => (
            <button
              key={section.id}
              type="button"
              role="tab"
              id={tabId(section.id)}
              aria-controls={panelId(section.id)}
              aria-selected={section.id === selected}
              tabIndex={section.id === selected ? 0 : -1}
              className={styles.tab}
              data-active={section.id === selected ? "true" : undefined}
              data-danger={section.id === "danger" ? "true" : undefined}
              onClick={() => setSelected(section.id)}
            >
              {section.label}
            </button>
          ))}
        </div>
        <div className={styles.panels}>
          {SETTINGS_SECTIONS.map((section) => (
            <section
              key={section.id}
              role="tabpanel"
              id={panelId(section.id)}
              aria-labelledby={tabId(section.id)}
              hidden={section.id !== selected}
              className={styles.panel}
              data-danger={section.id === "danger" ? "true" : undefined}
            >
              <h2 className={styles.panelTitle}>{section.label}</h2>
              {panels[section.id]}
            </section>
          ))}
        </div>
      </div>
    </div>
  );
}
