// Build and test settings of the korvane front end.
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

export default defineConfig({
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
    rollupOptions: { output: { manualChunks: startLibraryChunk } },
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
});
