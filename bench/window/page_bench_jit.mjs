// The page's own benches (frontend/bench/pageBench) in korvane's web view, with the script
// engine's JIT as it comes, with its top tier (FTL) off, with its two top tiers (DFG) off and
// with JSC_useJIT=0, one after the other, in rounds: what each costs the page's speed, set
// beside what it saves in memory (window_floor.sh's WINDOW_BENCH_VARIANTS).
// The page runs in korvane-window-floor (the shell's own web view settings, no back end),
// which prints the page's titles; a small driver added to the built page runs
// the parts and logs their figures. Not a test: it prints figures and the ratios of medians.
//   xvfb-run -a node bench/window/page_bench_jit.mjs <korvane-window-floor> [rounds] [tasks] [megabytes]
//     [file lines] [backlog items] [findings] [memory entries]
import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { buildBenchPage } from "../../frontend/bench/buildBenchPage.mjs";

const [
  floor,
  rounds = 2,
  tasks = 1000,
  megabytes = 5,
  fileLines = 50_000,
  backlog = 500,
  findings = 500,
  memory = 1000,
] = process.argv
  .slice(2)
  .map((value, at) => (at === 0 ? value : Number(value)));
if (!floor) {
  console.error(
    "usage: page_bench_jit.mjs <korvane-window-floor> [rounds] [tasks] [megabytes] ...",
  );
  process.exit(2);
}

const parts = [
  ["sidebar", `(b) => b.sidebar(${tasks})`],
  ["terminal", `(b) => b.terminal(${megabytes}, "plain")`],
  ["viewer", `(b) => b.fileViewer(${fileLines})`],
  ["backlog", `(b) => b.backlog(${backlog})`],
  ["findings", `(b) => b.findings(${findings})`],
  ["memory", `(b) => b.memory(${memory})`],
  ["tabs", `(b) => b.tabs(${backlog})`],
];
// Each part's figures as the page's title, which the floor prints, then the end.
const driver = `
const ready = () => new Promise((done) => {
  const look = () => (document.body.dataset.benchReady === "true" ? done() : setTimeout(look, 50));
  look();
});
await ready();
for (const [name, run] of [${parts.map(([name, run]) => `["${name}", ${run}]`).join(", ")}]) {
  let figures;
  try { figures = await run(window.__pageBench); } catch (error) { figures = { error: String(error) }; }
  document.title = "[page-bench] " + name + " " + JSON.stringify(figures);
  await new Promise((next) => setTimeout(next, 100));
}
document.title = "[page-bench] done";
`;

const page = await buildBenchPage("pageBench", "benchPage.tsx");
writeFileSync(join(page, "driver.js"), driver);
const index = join(page, "index.html");
writeFileSync(
  index,
  readFileSync(index, "utf8").replace(
    "</body>",
    '<script type="module" src="./driver.js"></script></body>',
  ),
);

// One run of the page in the floor's view: its figures, or why there are none.
function runOnce(environment) {
  const home = mkdtempSync(join(tmpdir(), "korvane-page-jit-home-"));
  return new Promise((resolve) => {
    const child = spawn(floor, [page, "console"], {
      env: {
        ...process.env,
        ...environment,
        HOME: home,
        XDG_DATA_HOME: join(home, ".local/share"),
        NO_COLOR: "1",
      },
      stdio: ["ignore", "pipe", "pipe"],
    });
    let output = "";
    const figures = {};
    const limit = setTimeout(() => child.kill("SIGTERM"), 600_000);
    child.stdout.on("data", (chunk) => {
      output += chunk;
      for (const [, name, text] of output.matchAll(
        /\[page-bench\] (\w+) (\{.*\})\n/g,
      ))
        figures[name] = JSON.parse(text);
      if (/\[page-bench\] done/.test(output)) {
        clearTimeout(limit);
        child.kill("SIGTERM");
        resolve(figures);
      }
    });
    child.stderr.on("data", (chunk) => (output += chunk));
    child.on("exit", () => {
      clearTimeout(limit);
      rmSync(home, { recursive: true, force: true });
      resolve({ failed: output.slice(-2000) });
    });
  });
}

// The engine's tiers as the window's environment can set them: each top tier off in turn, then
// the JIT altogether; or PAGE_BENCH_SETTINGS, "VAR=value ...;VAR=value", the same way
// window_floor.sh's WINDOW_BENCH_VARIANTS sets the window's (each set against the engine as it comes).
const chosen = process.env.PAGE_BENCH_SETTINGS?.split(";").filter(Boolean) ?? [
  "JSC_useFTLJIT=0",
  "JSC_useDFGJIT=0",
  "JSC_useJIT=0",
];
const settings = {
  "as it comes": {},
  ...Object.fromEntries(
    chosen.map((setting) => [
      setting,
      Object.fromEntries(
        setting
          .split(" ")
          .filter(Boolean)
          .map((pair) => [
            pair.slice(0, pair.indexOf("=")),
            pair.slice(pair.indexOf("=") + 1),
          ]),
      ),
    ]),
  ),
};
const results = Object.fromEntries(
  Object.keys(settings).map((name) => [name, []]),
);
try {
  for (let round = 0; round < rounds; ++round) {
    for (const [name, environment] of Object.entries(settings)) {
      const figures = await runOnce(environment);
      console.log(`${name}, round ${round + 1}: ${JSON.stringify(figures)}`);
      results[name].push(figures);
    }
  }
} finally {
  rmSync(page, { recursive: true, force: true });
}

// Every number the parts report, its median for each setting and off over on.
const median = (values) =>
  values.sort((a, b) => a - b)[Math.floor(values.length / 2)];
const numbers = (figures, prefix = "") =>
  Object.entries(figures ?? {}).flatMap(([key, value]) =>
    typeof value === "number"
      ? [[prefix + key, value]]
      : value && typeof value === "object"
        ? numbers(value, `${prefix}${key}.`)
        : [],
  );
const byKey = (runs) => {
  const values = new Map();
  for (const figures of runs)
    for (const [key, value] of numbers(figures))
      values.set(key, [...(values.get(key) ?? []), value]);
  return values;
};
const on = byKey(results["as it comes"]);
for (const name of Object.keys(settings).slice(1)) {
  const off = byKey(results[name]);
  for (const [key, values] of on) {
    if (!off.has(key)) continue;
    const a = median(values);
    const b = median(off.get(key));
    console.log(
      `${key}: as it comes ${a.toFixed(1)}, ${name} ${b.toFixed(1)}, ${name} / as it comes ${a ? (b / a).toFixed(2) : "-"}`,
    );
  }
}
