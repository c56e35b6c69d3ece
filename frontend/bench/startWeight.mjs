// Prints what the built page fetches before anything is opened: the entry script of
// dist/index.html and every chunk it imports statically, with their sizes, then the
// chunks left for later. A figure to compare builds by, not a test.
//   node bench/startWeight.mjs [dist folder]
import { readFileSync, readdirSync, statSync } from "node:fs";
import { join, resolve } from "node:path";

const dist = resolve(process.argv[2] ?? "dist");
const html = readFileSync(join(dist, "index.html"), "utf8");
const assetPath = (name) => join(dist, name.replace(/^\//, ""));

// Minified static imports: `import{a}from"./x.js"`, `import"./x.js"` and `export{a}from"./x.js"`.
const STATIC_IMPORT = /(?:^|[;}\s)])(?:import|export)\s*(?:[\w$*{},\s]*?from\s*)?["'](\.\/[^"']+\.js)["']/g;

function staticImports(file) {
  const source = readFileSync(file, "utf8");
  return [...source.matchAll(STATIC_IMPORT)].map((match) => join(file, "..", match[1]));
}

const entries = [...html.matchAll(/<script[^>]*type="module"[^>]*src="([^"]+)"/g)].map((m) => assetPath(m[1]));
const preloads = [...html.matchAll(/<link[^>]*rel="modulepreload"[^>]*href="([^"]+)"/g)].map((m) => assetPath(m[1]));
const styles = [...html.matchAll(/<link[^>]*rel="stylesheet"[^>]*href="([^"]+)"/g)].map((m) => assetPath(m[1]));

const atStart = new Set();
const queue = [...entries, ...preloads];
while (queue.length > 0) {
  const file = queue.pop();
  if (atStart.has(file)) continue;
  atStart.add(file);
  queue.push(...staticImports(file));
}

const kB = (bytes) => `${(bytes / 1000).toFixed(1)} kB`;
const size = (file) => statSync(file).size;
const scripts = [...atStart].sort((a, b) => size(b) - size(a));
const total = scripts.reduce((sum, file) => sum + size(file), 0);
console.log(`scripts at start: ${scripts.length} files, ${kB(total)}`);
for (const file of scripts) console.log(`  ${kB(size(file)).padStart(10)}  ${file.slice(dist.length + 1)}`);
for (const file of styles) console.log(`style sheet at start: ${kB(size(file))}  ${file.slice(dist.length + 1)}`);
const allScripts = readdirSync(join(dist, "assets")).filter((name) => name.endsWith(".js"));
const later = allScripts.map((name) => join(dist, "assets", name)).filter((file) => !atStart.has(file));
console.log(
  `scripts loaded on first use: ${later.length} files, ${kB(later.reduce((sum, file) => sum + size(file), 0))}`,
);
const largest = [...atStart].reduce((best, file) => (size(file) > size(best) ? file : best));
console.log(`largest start chunk: ${kB(size(largest))}  ${largest.slice(dist.length + 1)}`);
