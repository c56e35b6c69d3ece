// The two-window tests' own steps, over the windows of tests/support/backend_window.mjs: the
// first window's opening, the stand-in agent's count of launches, and the world's end.
import { readdirSync } from "node:fs";
import { Window } from "../support/backend_window.mjs";

export { Window, showingLogs } from "../support/backend_window.mjs";

/** The first window: the project opened and set up (init_korvane) as the start view does it. */
export async function openFirstWindow(executable, world) {
  const window = await Window.open("A", executable, world);
  await window.openProject(world);
  await window.call("init_korvane", { path: world.repo });
  await window.openProject(world);
  return window;
}

/** The stand-in agent's own count of the launches of a role for an owner (tests/tools/fake-claude's role scripts). */
export function launchesPlayed(world, owner, role) {
  const prefix = `.${owner}.${role}.played-`;
  return readdirSync(world.agent.roles).filter((name) => name.startsWith(prefix)).length;
}

/** Both windows stopped, the world removed unless KORVANE_TEST_KEEP_WORLD asks to keep it for a look. */
export async function closeWorld(world, windows) {
  await Promise.all(windows.filter(Boolean).map((window) => window.stop()));
  if (process.env.KORVANE_TEST_KEEP_WORLD) console.log(`world kept: ${world.root}`);
  else world.cleanup();
}
