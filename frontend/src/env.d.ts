// Variables read by the front end's unit tests only: a built page takes its reporting
// settings from the served document (src/reporting/settings.ts), and the build refuses these.
interface ImportMetaEnv {
  readonly VITE_KORVANE_CRASH_REPORT_DSN?: string;
  readonly VITE_KORVANE_ANALYTICS_KEY?: string;
  readonly VITE_KORVANE_ANALYTICS_HOST?: string;
}

interface ImportMeta {
  readonly env: ImportMetaEnv;
}
