// The implementation agent's starts in the pane: the first start, a resume of the latest Claude
// session, a continue after feedback or a recovered drift, and the abort, each in view of the terminal.
import { getLatestClaudeSession, startStageAgent } from "../../commands/api/stages";
import { displayError } from "../../commands/errors";
import { useGuarded, type StageRun } from "../../sessions/useStageRun";
import { STAGE, type ImplementationView } from "./implementationModel";

export interface AgentStarts {
  /** A start runs, the run's own or one of the pane's. */
  starting: boolean;
  start: () => void;
  resume: () => void;
  continueAgent: (what: string) => Promise<void>;
  abort: () => Promise<void>;
}

export function useAgentStarts(
  taskId: string,
  run: StageRun,
  setView: (view: ImplementationView) => void,
  failed: (what: string, error: unknown) => void,
): AgentStarts {
  const [resuming, guardedStart] = useGuarded();
  const starting = run.starting || resuming;

  const register = (result: unknown) => {
    const sessionId = (result as { sessionId?: unknown } | null)?.sessionId;
    if (typeof sessionId === "string" && sessionId !== "") run.pty.register(sessionId, STAGE);
  };

  /** Runs a start of the agent in the pane's one start slot; its failure becomes the start error. */
  const startWith = async (what: string, launch: () => Promise<unknown>) => {
    if (run.starting) return;
    await guardedStart(async () => {
      run.setStartError(null);
      setView("terminal");
      try {
        register(await launch());
      } catch (error) {
        run.setStartError(displayError(error));
        failed(what, error);
      }
    });
  };

  return {
    starting,
    start: () => {
      if (starting) return;
      setView("terminal");
      void run.start();
    },
    resume: () =>
      void startWith("resume", async () => {
        const latest = (await getLatestClaudeSession("stage", taskId, STAGE)) as { claudeSessionUuid?: string } | null;
        return startStageAgent({
          taskId,
          stage: STAGE,
          mode: "continue",
          resumeSessionId: latest?.claudeSessionUuid ?? null,
        });
      }),
    continueAgent: (what) => startWith(what, () => startStageAgent({ taskId, stage: STAGE, mode: "continue" })),
    abort: async () => {
      await run.abort();
      setView("terminal");
    },
  };
}
