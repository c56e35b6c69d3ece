// The agent's open questions on the initial scope, each with its suggested answer: the builder
// agrees, writes an own answer or undoes one; once the scope is submitted they are only shown.
import { useState, type KeyboardEvent } from "react";
import { displayError } from "../../commands/errors";
import { addToast } from "../../stores/toastStore";
import { Button } from "../../ui/Button";
import { answerTag, hasSuggestion, isAnswered, lockedAnswer, type ScopeQuestion } from "./questions";
import type { ScopeQuestions } from "./useScopeQuestions";
import styles from "./OpenQuestionsCard.module.css";

export const LOCKED_FOOTNOTE =
  "The full scope has been written from these answers. Unanswered questions used the assistant's suggestion.";
export const OPEN_FOOTNOTE =
  "The assistant suggests an answer for each question — agree or write your own. Answers are optional; the full scope follows whatever you confirm.";

export interface OpenQuestionsCardProps {
  questions: ScopeQuestion[];
  locked: boolean;
  actions: Pick<ScopeQuestions, "answer" | "revert">;
}

export function OpenQuestionsCard({ questions, locked, actions }: OpenQuestionsCardProps) {
  if (questions.length === 0) return null;
  const answered = questions.filter(isAnswered).length;
  return (
    <section className={styles.card} aria-label="Open Questions" data-testid="scope-questions">
      <header className={styles.header}>
        <h3 className={styles.heading}>Open Questions</h3>
        <span className={styles.count}>
          {answered} of {questions.length} answered
        </span>
      </header>
      <ol className={styles.list}>
        {questions.map((question) => (
          <li key={question.id} className={styles.question} data-state={isAnswered(question) ? "answered" : "open"}>
            <p className={styles.text}>{question.question}</p>
            {locked ? <LockedQuestion question={question} /> : <OpenQuestion question={question} actions={actions} />}
          </li>
        ))}
      </ol>
      <p className={styles.footnote}>{locked ? LOCKED_FOOTNOTE : OPEN_FOOTNOTE}</p>
    </section>
  );
}

function LockedQuestion({ question }: { question: ScopeQuestion }) {
  const answer = lockedAnswer(question);
  return (
    <>
      <span className={styles.tag}>{answerTag(question)}</span>
      {answer !== null ? (
        <div className={styles.answer}>
          <span className={styles.label}>Answer</span>
          <p>{answer}</p>
        </div>
      ) : null}
    </>
  );
}

function OpenQuestion({ question, actions }: { question: ScopeQuestion; actions: OpenQuestionsCardProps["actions"] }) {
  const [editing, setEditing] = useState(false);
  const [undoing, setUndoing] = useState(false);
  const [agreeing, setAgreeing] = useState(false);

  if (isAnswered(question)) {
    const undo = async () => {
      setUndoing(true);
      try {
        await actions.revert(question.id);
      } catch (error) {
        addToast(displayError(error), "error");
      } finally {
        setUndoing(false);
      }
    };
    return (
      <div className={styles.row}>
        <span className={styles.tag}>{answerTag(question)}</span>
        <Button
          size="sm"
          variant="ghost"
          disabled={undoing}
          aria-label={`Undo answer to: ${question.question}`}
          onClick={() => void undo()}
        >
          Undo
        </Button>
      </div>
    );
  }

  if (hasSuggestion(question) && !editing) {
    const agree = async () => {
      setAgreeing(true);
      try {
        await actions.answer(question.id, question.suggestedAnswer!.trim());
      } catch (error) {
        addToast(displayError(error), "error");
      } finally {
        setAgreeing(false);
      }
    };
    return (
      <div className={styles.suggestion}>
        <span className={styles.label}>Suggested answer</span>
        <p>{question.suggestedAnswer}</p>
        <div className={styles.row}>
          <Button size="sm" variant="ghost" onClick={() => setEditing(true)}>
            Edit answer
          </Button>
          <Button size="sm" variant="accent" disabled={agreeing} onClick={() => void agree()}>
            Agree
          </Button>
        </div>
      </div>
    );
  }

  return (
    <AnswerEditor
      question={question}
      onCancel={hasSuggestion(question) ? () => setEditing(false) : null}
      onSaved={() => setEditing(false)}
      save={actions.answer}
    />
  );
}

function AnswerEditor({
  question,
  onCancel,
  onSaved,
  save,
}: {
  question: ScopeQuestion;
  onCancel: (() => void) | null;
  onSaved: () => void;
  save: OpenQuestionsCardProps["actions"]["answer"];
}) {
  const [text, setText] = useState("");
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const trimmed = text.trim();

  const submit = async () => {
    if (saving || trimmed === "") return;
    setSaving(true);
    setError(null);
    try {
      await save(question.id, trimmed);
      onSaved();
    } catch (failure) {
      setError(displayError(failure));
    } finally {
      setSaving(false);
    }
  };
  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key === "Enter" && (event.ctrlKey || event.metaKey)) {
      event.preventDefault();
      void submit();
    }
  };

  return (
    <div className={styles.editor}>
      {hasSuggestion(question) ? (
        <div className={styles.reference}>
          <span className={styles.label}>Suggested answer — for reference</span>
          <p>{question.suggestedAnswer}</p>
        </div>
      ) : null}
      <textarea
        className={styles.textarea}
        rows={2}
        placeholder="Type your answer..."
        aria-label={`Your answer to: ${question.question}`}
        value={text}
        onChange={(event) => setText(event.target.value)}
        onKeyDown={onKeyDown}
      />
      {error ? (
        <p role="alert" className={styles.error}>
          {error}
        </p>
      ) : null}
      <div className={styles.row}>
        {onCancel ? (
          <Button size="sm" variant="ghost" onClick={onCancel}>
            Cancel
          </Button>
        ) : null}
        <Button size="sm" variant="primary" disabled={saving || trimmed === ""} onClick={() => void submit()}>
          Save answer
        </Button>
      </div>
    </div>
  );
}
