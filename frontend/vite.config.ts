// Build and test settings of the korvane front end.
import { loadEnv } from "vite";
import { defineConfig } from "vitest/config";

// Libraries every start needs go into chunks of their own beside the application's,
// so no start chunk grows past what one file should carry. Only statically imported
// libraries belong here: naming a library that loads on first use would pull it into the start.
const START_LIBRARIES: Readonly<Record<string, string>> = {
  react: "react",
  "react-dom": "react",
  scheduler: "react",
  marked: "markdown-parser",
  dompurify: "markdown-parser",
  zustand: "react",
};

function startLibraryChunk(id: string): string | undefined {
  const match = /[\\/]node_modules[\\/]((?:@[^\\/]+[\\/])?[^\\/]+)/.exec(id);
  return match ? START_LIBRARIES[match[1]!] : undefined;
}

// The page's reporting settings come from the back end's build, which writes them into the
// served document (src/reporting/settings.ts); a front end built with settings of its own
// could report where the back end does not, so a build refuses them.
const PAGE_ONLY_REPORTING_VARIABLES = [
  "VITE_KORVANE_CRASH_REPORT_DSN",
  "VITE_KORVANE_ANALYTICS_KEY",
  "VITE_KORVANE_ANALYTICS_HOST",
];

function refusePageOnlyReportingSettings(mode: string): void {
  const env = loadEnv(mode, ".", "VITE_KORVANE_");
  const given = PAGE_ONLY_REPORTING_VARIABLES.filter((name) => (env[name] ?? "") !== "");
  if (given.length === 0) return;
  throw new Error(
    `${given.join(", ")}: the page reports with the back end's build settings (KORVANE_SENTRY_DSN, ` +
      "KORVANE_POSTHOG_HOST, KORVANE_POSTHOG_API_KEY), which the app writes into the served document",
  );
}

export default defineConfig(({ command, mode }) => {
  if (command === "build") refusePageOnlyReportingSettings(mode);
  return {
    base: "/",
    esbuild: { jsx: "automatic" },
    server: { port: 5173, strictPort: true },
    build: {
      outDir: "dist",
      emptyOutDir: true,
      target: "es2022",
      // The page is served under a content security policy without inline scripts.
      modulePreload: { polyfill: false },
      assetsInlineLimit: 0,
      // One stylesheet for the whole interface, loaded with the document: a pane opened later
      // never waits for, or flashes without, its own style.
      cssCodeSplit: false,
      rollupOptions: {
        output: {
          manualChunks: startLibraryChunk,
          // The one stylesheet is named after the document's entry, as the start script is.
          assetFileNames: (asset) =>
            asset.names.some((name) => name.endsWith(".css"))
              ? "assets/index-[hash][extname]"
              : "assets/[name]-[hash][extname]",
        },
      },
    },
    test: {
      environment: "jsdom",
      include: ["src/**/*.test.{ts,tsx}"],
      setupFiles: ["src/test/browserGaps.ts", "src/test/asyncLimits.ts"],
      reporters: ["default", "./test-support/summaryLineReporter.ts"],
      restoreMocks: true,
      // The first test of a file that re-imports the whole app pays for the transform on a busy machine.
      testTimeout: 20_000,
      // Only raw reads of style sheets are processed, so tests can check their rules;
      // components get stand-in class names.
      css: { include: [/\.css\?raw$/] },
    },
  };
});
