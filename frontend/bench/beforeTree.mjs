// An older commit's front end for a bench to compare with: its files in a temporary folder,
// sharing this tree's installed modules.
import { execFileSync } from "node:child_process";
import { mkdtempSync, symlinkSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

const frontend = join(import.meta.dirname, "..");

/** Unpacks `ref`'s front end; resolves with its bench folder and the folder to remove afterwards. */
export function checkOutBench(ref) {
  const folder = mkdtempSync(join(tmpdir(), "korvane-bench-before-"));
  const archive = execFileSync("git", ["archive", ref, "frontend"], { cwd: join(frontend, ".."), maxBuffer: 1 << 30 });
  execFileSync("tar", ["-x", "-C", folder], { input: archive });
  symlinkSync(join(frontend, "node_modules"), join(folder, "frontend", "node_modules"));
  return { benchRoot: join(folder, "frontend", "bench"), folder };
}
