// Build settings of the reporting channels; empty means the channel is off. The back end
// writes them into the served document (meta elements named below) from the very values its
// own crash reporter and analytics client are built with, so the page reports where the back
// end does and nowhere when the build names no service.

export const PRODUCT_NAME = "korvane";
export const APP_VERSION = "1.3.0";
export const RELEASE_TAG = `${PRODUCT_NAME}@${APP_VERSION}`;

export const SETTING_ELEMENTS = {
  crashReportDsn: "korvane-crash-report-dsn",
  analyticsHost: "korvane-analytics-host",
  analyticsKey: "korvane-analytics-key",
} as const;

function fromDocument(name: string): string | null {
  if (typeof document === "undefined") return null;
  const element = document.querySelector<HTMLMetaElement>(`meta[name="${name}"]`);
  return element ? element.content.trim() : null;
}

// Unit tests switch a channel on through the environment; built pages never read it (the
// build refuses these variables, see vite.config.ts), so the document stays the one source.
const fromTestEnvironment = (value: string | undefined): string =>
  import.meta.env.MODE === "test" ? (value ?? "") : "";

export const crashReportDsn = (): string =>
  fromDocument(SETTING_ELEMENTS.crashReportDsn) ?? fromTestEnvironment(import.meta.env.VITE_KORVANE_CRASH_REPORT_DSN);
export const analyticsKey = (): string =>
  fromDocument(SETTING_ELEMENTS.analyticsKey) ?? fromTestEnvironment(import.meta.env.VITE_KORVANE_ANALYTICS_KEY);
export const analyticsHost = (): string =>
  fromDocument(SETTING_ELEMENTS.analyticsHost) ?? fromTestEnvironment(import.meta.env.VITE_KORVANE_ANALYTICS_HOST);
