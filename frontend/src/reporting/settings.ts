// Build settings of the reporting channels; empty means the channel is off.

export const PRODUCT_NAME = "korvane";
export const APP_VERSION = "1.3.0";
export const RELEASE_TAG = `${PRODUCT_NAME}@${APP_VERSION}`;

export const crashReportDsn = (): string => import.meta.env.VITE_KORVANE_CRASH_REPORT_DSN ?? "";
export const analyticsKey = (): string => import.meta.env.VITE_KORVANE_ANALYTICS_KEY ?? "";
export const analyticsHost = (): string => import.meta.env.VITE_KORVANE_ANALYTICS_HOST ?? "";
