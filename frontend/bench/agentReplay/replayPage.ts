// The page of the agent-replay bench: a stand-in shell answers an agent's kept
// history of some megabytes while live output of the same session keeps arriving,
// and the page watches its own tasks while the history goes in.
import { installBridge } from "../../src/bridge/bridge";
import { seedAgentReplay } from "../../src/sessions/agentReplay";
import { handlePtyOutput } from "../../src/sessions/useSessionHub";
import { useStageRunStore } from "../../src/stores/stageRunStore";
import { FakeShell } from "../../src/test/fakeShell";

const shell = new FakeShell();
installBridge();

function historyOf(megabytes: number): string {
  const lines: string[] = [];
  // Mostly ASCII with the box drawing and symbols an agent's screen is full of.
  for (let i = 0, size = 0; size < megabytes * 1024 * 1024; i++) {
    const line = `\u001b[2m│\u001b[0m ${String(i).padStart(7, "0")} ✳ reading src/module_${i % 97}.cpp ${"─".repeat(i % 40)}\r\n`;
    lines.push(line);
    size += line.length + (i % 40) * 2 + 4;
  }
  return lines.join("");
}

const binaryOf = (text: string) => {
  const bytes = new TextEncoder().encode(text);
  const parts: string[] = [];
  for (let i = 0; i < bytes.length; i += 8192) parts.push(String.fromCharCode(...bytes.subarray(i, i + 8192)));
  return parts.join("");
};

async function seed(megabytes: number) {
  const history = historyOf(megabytes);
  const answer = btoa(binaryOf(history));
  shell.on("replay_agent_terminal", () => answer);
  const longTasks: number[] = [];
  const observer = new PerformanceObserver((list) =>
    list.getEntries().forEach((entry) => longTasks.push(entry.duration)),
  );
  observer.observe({ type: "longtask", buffered: false });
  // Live output goes on arriving while the history is fetched and put in.
  let live = true;
  const feeding = (async () => {
    for (let i = 0; live; i++) {
      handlePtyOutput("agent", btoa(`live line ${i}\r\n`));
      await new Promise((resolve) => setTimeout(resolve, 4));
    }
  })();
  const start = performance.now();
  await seedAgentReplay("agent");
  const seededMs = performance.now() - start;
  live = false;
  await feeding;
  await new Promise((resolve) => setTimeout(resolve, 50));
  observer.disconnect();
  const kept = useStageRunStore.getState().getSessionBuffer("agent");
  return {
    megabytes,
    historyChars: history.length,
    seededMs: Math.round(seededMs),
    keptBytes: kept?.byteLength ?? 0,
    keptStartsInHistory: kept ? history.includes(kept.data.slice(0, 200)) : false,
    longTasks: longTasks.length,
    longestTaskMs: Math.round(Math.max(0, ...longTasks)),
    longTaskTotalMs: Math.round(longTasks.reduce((sum, ms) => sum + ms, 0)),
  };
}

Object.assign(window, { __replayBench: { seed } });
document.body.dataset.benchReady = "true";
