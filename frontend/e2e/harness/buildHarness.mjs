// Builds the app with the terminal-pane harness added, with the app's own build
// settings, into a folder whose files the browser test serves in place of the
// app's entry script and style sheet (every other request goes to the back end).
import { build } from "vite";
import { readdirSync } from "node:fs";
import { join } from "node:path";

export async function buildHarness(outDir) {
  const here = import.meta.dirname;
  await build({
    configFile: false,
    root: here,
    base: "/assets/",
    logLevel: "warn",
    esbuild: { jsx: "automatic" },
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
