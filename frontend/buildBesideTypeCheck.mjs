// Builds the front end: the type check and the bundle run side by side, since neither reads
// what the other makes, and the build fails when either does. In series the bundle waited
// for the type check's whole run, on a machine of few processors the longest step of the build.
import { spawn } from "node:child_process";
import { rmSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const folder = dirname(fileURLToPath(import.meta.url));
const tool = (name) => join(folder, "node_modules", ".bin", name);

/** Runs one step with this process's output; resolves with its exit status (1 for a signal or no start). */
function step(command, args) {
  return new Promise((resolve) => {
    const child = spawn(command, args, { cwd: folder, stdio: "inherit" });
    child.on("error", (error) => {
      console.error(`${command}: ${error.message}`);
      resolve(1);
    });
    child.on("exit", (code) => resolve(code ?? 1));
  });
}

const [typeCheck, bundle] = await Promise.all([step(tool("tsc"), ["--noEmit"]), step(tool("vite"), ["build"])]);
// A bundle of code that fails its type check is no build: without its document every script
// that builds when dist/index.html is missing builds again, as when the bundle came after the check.
if (typeCheck !== 0) rmSync(join(folder, "dist", "index.html"), { force: true });
process.exit(typeCheck || bundle);
