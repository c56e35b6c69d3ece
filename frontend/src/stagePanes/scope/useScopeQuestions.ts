// The scope's open questions, read on opening and again whenever the back end says they changed.
import { useCallback, useEffect, useRef, useState } from "react";
import { answerScopeQuestion, listScopeQuestions, revertScopeQuestion } from "../../commands/api/stages";
import { useBackendEvent } from "../../events/useBackendEvent";
import { reportError } from "../../reporting/crash";
import { readQuestion, readQuestions, type ScopeQuestion } from "./questions";

export interface ScopeQuestions {
  questions: ScopeQuestion[];
  /** Sends the answer; throws on failure so the editor can stay open. */
  answer: (questionId: string, text: string) => Promise<void>;
  revert: (questionId: string) => Promise<void>;
}

export function useScopeQuestions(taskId: string): ScopeQuestions {
  const [questions, setQuestions] = useState<ScopeQuestion[]>([]);
  const generation = useRef(0);

  const load = useCallback(() => {
    const mine = ++generation.current;
    listScopeQuestions(taskId).then(
      (value) => {
        if (mine === generation.current) setQuestions(readQuestions(value));
      },
      (error) => reportError({ category: "scope.questions", extra: { taskId } }, error),
    );
  }, [taskId]);

  useEffect(() => {
    load();
    return () => {
      generation.current += 1;
    };
  }, [load]);

  useBackendEvent<{ taskId?: string }>("mcp:scope-questions-updated", (payload) => {
    if (payload?.taskId === taskId) load();
  });

  const replace = (value: unknown) => {
    const updated = readQuestion(value);
    if (updated) setQuestions((list) => list.map((question) => (question.id === updated.id ? updated : question)));
  };

  return {
    questions,
    answer: async (questionId, text) => replace(await answerScopeQuestion(taskId, questionId, text)),
    revert: async (questionId) => replace(await revertScopeQuestion(taskId, questionId)),
  };
}
