// Builds the app with the terminal-pane harness added, with the app's own build
// settings, into a folder whose files the browser test serves in place of the
// app's entry script and style sheet (every other request goes to the back end).
import { build } from "vite";
import { readdirSync } from "node:fs";
import { join } from "node:path";

// The terminal scenarios never draw a diagram, colour code or report to a service, and these
// libraries, each loaded on first use, are most of what a build of the whole app compiles: the
// harness gets a module in their place that fails its import, so a page that ever asks for one
// fails its scenario on the console error instead of showing what the shipped app would not.
const NOT_IN_HARNESS = /^(mermaid|shiki(\/.*)?|\.\/sentryCrashClient|\.\/posthogAnalyticsClient)$/;
const STUB_PREFIX = "\0not-in-harness:";

const leaveOutLibrariesLoadedOnFirstUse = {
  name: "leave-out-libraries-loaded-on-first-use",
  resolveDynamicImport(specifier) {
    return typeof specifier === "string" && NOT_IN_HARNESS.test(specifier) ? STUB_PREFIX + specifier : null;
  },
  load(id) {
    if (!id.startsWith(STUB_PREFIX)) return null;
    const name = JSON.stringify(id.slice(STUB_PREFIX.length));
    return `throw new Error(${name} + " is not built into the terminal harness");`;
  },
};

export async function buildHarness(outDir) {
  const here = import.meta.dirname;
  await build({
    configFile: false,
    root: here,
    base: "/assets/",
    logLevel: "warn",
    esbuild: { jsx: "automatic" },
    plugins: [leaveOutLibrariesLoadedOnFirstUse],
    build: {
      outDir,
      assetsDir: "",
      emptyOutDir: true,
      target: "es2022",
      modulePreload: { polyfill: false },
      assetsInlineLimit: 0,
      cssCodeSplit: false,
      // A test build: unminified is much quicker to make.
      minify: false,
      chunkSizeWarningLimit: 8192,
      rollupOptions: {
        input: join(here, "terminalPaneHarness.tsx"),
        output: {
          entryFileNames: "harness-entry.js",
          chunkFileNames: "harness-[name]-[hash].js",
          assetFileNames: "harness-[name]-[hash][extname]",
        },
      },
    },
  });
  const files = readdirSync(outDir);
  return {
    dir: outDir,
    script: join(outDir, "harness-entry.js"),
    style: join(
      outDir,
      files.find((name) => name.endsWith(".css")),
    ),
    files: new Set(files),
  };
}
