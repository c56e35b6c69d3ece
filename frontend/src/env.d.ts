// Build settings read by the front end; every one is empty unless the build supplies it.
interface ImportMetaEnv {
  readonly VITE_KORVANE_CRASH_REPORT_DSN?: string;
  readonly VITE_KORVANE_ANALYTICS_KEY?: string;
  readonly VITE_KORVANE_ANALYTICS_HOST?: string;
}

interface ImportMeta {
  readonly env: ImportMetaEnv;
}
