// The page bench served on loopback, from this tree's source or an older commit's, and the
// browser the benches drive it in.
import { rmSync } from "node:fs";
import { chromium } from "playwright-core";
import { checkOutBench } from "./beforeTree.mjs";
import { buildBenchPage } from "./buildBenchPage.mjs";
import { serveFolder } from "./serveFolder.mjs";

/** Debian's Chromium (or KORVANE_CHROMIUM), headless and drawing without a GPU. */
export const launchBenchBrowser = () =>
  chromium.launch({
    executablePath: process.env.KORVANE_CHROMIUM ?? "/usr/bin/chromium",
    headless: true,
    args: ["--no-sandbox", "--disable-gpu", "--disable-webgl"],
  });

/** The page bench built from `before`'s source (a git ref) or this tree's; `close()` ends it. */
export async function serveBenchPage({ before, minify = true } = {}) {
  const tree = before ? checkOutBench(before) : null;
  const out = await buildBenchPage("pageBench", "benchPage.tsx", { minify, benchRoot: tree?.benchRoot });
  if (tree) rmSync(tree.folder, { recursive: true, force: true });
  const server = await serveFolder(out);
  return {
    url: server.url,
    close() {
      server.close();
      rmSync(out, { recursive: true, force: true });
    },
  };
}
