// Whether to offer an in-place update of the agent CLI (it works, but is below the recommended
// version), and the update itself with its re-check.
import { useEffect, useRef, useState } from "react";
import { checkClaudeVersion, updateClaudeCode } from "../../commands/api/config";
import { errorText } from "../../commands/errors";
import { RECOMMENDED_CLAUDE_VERSION, readVersionCheck, type VersionCheck } from "./claudeChecks";

export type UpdateStatus = "idle" | "running" | "error";

export const UPDATE_RECHECK_FAILED =
  "Claude Code updated, but korvane could not re-check the version. Restart korvane to refresh, or run `claude update` in your terminal.";

export interface UpdateOfferCommands {
  checkVersion: () => Promise<unknown>;
  update: () => Promise<unknown>;
}

export interface ClaudeUpdateOffer {
  show: boolean;
  recommended: string;
  installed: string | null;
  status: UpdateStatus;
  error: string | null;
  update: () => Promise<void>;
}

const BACKEND_COMMANDS: UpdateOfferCommands = { checkVersion: checkClaudeVersion, update: updateClaudeCode };

export function useClaudeUpdateOffer(commands?: Partial<UpdateOfferCommands>): ClaudeUpdateOffer {
  const run = useRef({ ...BACKEND_COMMANDS, ...commands });
  run.current = { ...BACKEND_COMMANDS, ...commands };
  const [result, setResult] = useState<VersionCheck | null>(null);
  const [status, setStatus] = useState<UpdateStatus>("idle");
  const [error, setError] = useState<string | null>(null);
  // Mount, unmount and every start move it on; an answer is applied only while it is still current.
  const generation = useRef(0);
  // Two presses within one render would both read the status as idle.
  const running = useRef(false);

  useEffect(() => {
    const mine = ++generation.current;
    run.current.checkVersion().then(
      (answer) => mine === generation.current && setResult(readVersionCheck(answer)),
      // A failed check leaves nothing to offer.
      () => {},
    );
    return () => {
      generation.current += 1;
    };
  }, []);

  const update = async () => {
    if (running.current) return;
    running.current = true;
    try {
      await updateAndRecheck();
    } finally {
      running.current = false;
    }
  };

  const updateAndRecheck = async () => {
    const mine = ++generation.current;
    setStatus("running");
    setError(null);
    try {
      await run.current.update();
    } catch (failure) {
      if (mine !== generation.current) return;
      setStatus("error");
      setError(errorText(failure) ?? "");
      return;
    }
    if (mine !== generation.current) return;
    let answer: unknown;
    try {
      answer = await run.current.checkVersion();
    } catch {
      if (mine !== generation.current) return;
      setStatus("error");
      setError(UPDATE_RECHECK_FAILED);
      return;
    }
    if (mine !== generation.current) return;
    setResult(readVersionCheck(answer));
    setStatus("idle");
  };

  return {
    show: result?.verdict === "ok" && result.belowRecommended,
    recommended: result?.recommended ?? RECOMMENDED_CLAUDE_VERSION,
    installed: result?.installed ?? null,
    status,
    error,
    update,
  };
}
