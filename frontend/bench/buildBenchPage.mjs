// Builds one of the bench pages (a folder under bench/ with an entry script) into a
// temporary folder for a loopback server, with the project's own source.
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { build } from "vite";

/**
 * Builds `bench/<folder>/<entry>`; resolves with the output folder, which the caller removes.
 * `benchRoot` is the bench folder of another copy of the front end (an older commit's, to compare with).
 */
export async function buildBenchPage(folder, entry, { minify = true, benchRoot = import.meta.dirname } = {}) {
  const here = join(benchRoot, folder);
  const out = mkdtempSync(join(tmpdir(), `korvane-${folder}-`));
  writeFileSync(
    join(here, "index.html"),
    `<!doctype html><html><head><meta charset="utf-8"></head><body><div id="root"></div><script type="module" src="./${entry}"></script></body></html>`,
  );
  try {
    await build({
      configFile: false,
      root: here,
      base: "./",
      logLevel: "warn",
      esbuild: { jsx: "automatic" },
      build: { outDir: out, emptyOutDir: true, target: "es2022", chunkSizeWarningLimit: 8192, minify },
    });
  } finally {
    rmSync(join(here, "index.html"), { force: true });
  }
  return out;
}
