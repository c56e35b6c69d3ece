// The page bench's terminal burst in WebKitGTK, the real window's engine, under Xvfb,
// drawn without a GPU as the window draws it (no compositing, no WebGL). WebKit reports
// no long tasks, so gaps over 50 ms in a chain of timers stand in for them. Prints the
// figures as JSON; not a test.
//   node bench/terminalWindowBench.mjs [megabytes]   (KORVANE_BENCH_TERMINAL_TEXT=styled as for the page bench;
//   KORVANE_BENCH_WEBGL=1 lets the widget draw with its WebGL renderer on software GL, as a window that had a GPU would)
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { buildBenchPage } from "./buildBenchPage.mjs";
import { serveFolder } from "./serveFolder.mjs";

const megabytes = Number(process.argv[2] ?? 20);
const browserPath = process.env.KORVANE_MINIBROWSER ?? "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";
const out = await buildBenchPage("pageBench", "benchPage.tsx");
const server = await serveFolder(out);
const work = mkdtempSync(join(tmpdir(), "korvane-window-bench-"));
const started = [];
try {
  const xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1280x900x24", "-nolisten", "tcp"], {
    stdio: ["ignore", "ignore", "ignore", "pipe"],
  });
  started.push(xvfb);
  const display = await new Promise((resolve, reject) => {
    xvfb.stdio[3].once("data", (data) => resolve(`:${data.toString().trim()}`));
    xvfb.once("exit", () => reject(new Error("Xvfb did not start")));
  });
  const webgl = Boolean(process.env.KORVANE_BENCH_WEBGL);
  const asked = `auto=terminal&megabytes=${megabytes}&text=${process.env.KORVANE_BENCH_TERMINAL_TEXT ?? "plain"}${webgl ? "&webgl" : ""}`;
  const browser = spawn(
    browserPath,
    ["--enable-write-console-messages-to-stdout=true", `--enable-webgl=${webgl}`, `${server.url}?${asked}`],
    {
      env: {
        ...process.env,
        DISPLAY: display,
        WEBKIT_DISABLE_COMPOSITING_MODE: "1",
        XDG_RUNTIME_DIR: work,
        HOME: work,
      },
      stdio: ["ignore", "pipe", "pipe"],
    },
  );
  started.push(browser);
  const figures = await new Promise((resolve, reject) => {
    const timer = setTimeout(
      () => reject(new Error("no figures from the page in time")),
      Number(process.env.KORVANE_BENCH_WAIT_S ?? 240) * 1000,
    );
    // WebKit prints the page's console on its standard error.
    const onLine = (line) => {
      const at = line.indexOf("bench-result ");
      if (at >= 0) {
        clearTimeout(timer);
        resolve(JSON.parse(line.slice(at + "bench-result ".length)));
      } else if (line.includes("CONSOLE ERROR") || process.env.KORVANE_BENCH_VERBOSE) console.error(line);
    };
    for (const stream of [browser.stdout, browser.stderr]) createInterface({ input: stream }).on("line", onLine);
    browser.once("exit", (code) => reject(new Error(`the browser ended (${code}) before the figures`)));
  });
  console.log(
    JSON.stringify(
      { engine: "WebKitGTK", renderer: webgl ? "webgl on software GL" : "dom", terminal: figures },
      null,
      2,
    ),
  );
} finally {
  for (const child of started.reverse()) child.kill();
  server.close();
  rmSync(out, { recursive: true, force: true });
  rmSync(work, { recursive: true, force: true });
}
