// Opens the built page in headless Debian chromium, served from a loopback server with
// no back end, and prints every script it fetched in its first seconds: what the page
// loads at start whatever the bridge answers. A figure to compare builds by, not a test.
//   node bench/startLoad.mjs [dist folder] [seconds to watch]
import { resolve } from "node:path";
import { chromium } from "playwright-core";
import { serveFolder } from "./serveFolder.mjs";

const dist = resolve(process.argv[2] ?? "dist");
const watchMs = Number(process.argv[3] ?? 4) * 1000;
const server = await serveFolder(dist);
const browser = await chromium.launch({
  executablePath: process.env.KORVANE_CHROMIUM ?? "/usr/bin/chromium",
  headless: true,
  args: ["--no-sandbox", "--disable-gpu"],
});
try {
  const page = await browser.newPage();
  const scripts = new Map();
  // With no back end the page reports that; a broken chunk graph would show here as a page error.
  page.on("pageerror", (error) => console.log(`page error: ${error.message}`));
  page.on("response", async (response) => {
    if (!response.url().endsWith(".js")) return;
    const body = await response.body().catch(() => Buffer.alloc(0));
    scripts.set(new URL(response.url()).pathname, body.length);
  });
  await page.goto(`${server.url}`);
  await page.waitForTimeout(watchMs);
  const total = [...scripts.values()].reduce((sum, bytes) => sum + bytes, 0);
  console.log(
    `scripts fetched in the first ${watchMs / 1000} s: ${scripts.size} files, ${(total / 1000).toFixed(1)} kB`,
  );
  for (const [path, bytes] of [...scripts].sort((a, b) => b[1] - a[1]))
    console.log(`  ${(bytes / 1000).toFixed(1).padStart(8)} kB  ${path}`);
} finally {
  await browser.close();
  server.close();
}
