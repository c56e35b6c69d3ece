// The overlay's sections in their order, and where an opening lands.
import type { SettingsTarget } from "../stores/appStore";

export const SETTINGS_SECTIONS = [
  { id: "general", label: "General" },
  { id: "sync", label: "Git sync" },
  { id: "privacy", label: "Privacy" },
  { id: "permissions", label: "Permissions" },
  { id: "danger", label: "Danger zone" },
] as const;

export type SettingsSectionId = (typeof SETTINGS_SECTIONS)[number]["id"];

const isSection = (id: unknown): id is SettingsSectionId => SETTINGS_SECTIONS.some((section) => section.id === id);

/** The target's section when it names one of the sections, else the first. */
export const initialSection = (target: SettingsTarget | null): SettingsSectionId =>
  isSection(target?.section) ? target.section : "general";

export const tabId = (section: SettingsSectionId) => `settings-tab-${section}`;
export const panelId = (section: SettingsSectionId) => `settings-panel-${section}`;
