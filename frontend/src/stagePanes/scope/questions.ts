// The agent's open questions on the initial scope: how each answer is described once given.

export interface ScopeQuestion {
  id: string;
  question: string;
  suggestedAnswer: string | null;
  answer: string | null;
  status: string;
}

const blank = (value: string | null | undefined): boolean => (value ?? "").trim() === "";

export const isAnswered = (question: ScopeQuestion): boolean =>
  question.status === "answered" && !blank(question.answer);

export const hasSuggestion = (question: ScopeQuestion): boolean => !blank(question.suggestedAnswer);

export function answerTag(question: ScopeQuestion): string {
  if (isAnswered(question)) {
    return hasSuggestion(question) && question.answer!.trim() === question.suggestedAnswer!.trim()
      ? "Answered — you agreed with the suggestion"
      : "Answered — you wrote your own answer";
  }
  return hasSuggestion(question) ? "Answered — the assistant's suggestion was used" : "Left unanswered";
}

/** What stands under "Answer" once the scope is locked: the builder's answer, else the suggestion. */
export const lockedAnswer = (question: ScopeQuestion): string | null =>
  isAnswered(question) ? question.answer : hasSuggestion(question) ? question.suggestedAnswer : null;

/** The list the back end returns, read defensively: entries without an id or a question are dropped. */
export function readQuestions(value: unknown): ScopeQuestion[] {
  if (!Array.isArray(value)) return [];
  return value.flatMap((entry) => {
    const question = readQuestion(entry);
    return question ? [question] : [];
  });
}

export function readQuestion(entry: unknown): ScopeQuestion | null {
  if (!entry || typeof entry !== "object") return null;
  const fields = entry as Record<string, unknown>;
  if (typeof fields.id !== "string" || typeof fields.question !== "string") return null;
  const optional = (value: unknown) => (typeof value === "string" ? value : null);
  return {
    id: fields.id,
    question: fields.question,
    suggestedAnswer: optional(fields.suggestedAnswer),
    answer: optional(fields.answer),
    status: typeof fields.status === "string" ? fields.status : "open",
  };
}
