// Turns a chat's insights into a task: the chosen insights become the task's Story Brief, the
// task options apply as in the creation dialog, and the task starts at scope.
import { useMemo, useRef, useState, type KeyboardEvent } from "react";
import { createTask } from "../commands/api/tasks";
import { displayError } from "../commands/errors";
import { useChatStore, type ChatRecord } from "../stores/chatStore";
import { useFocusAfterOpen } from "../taskActions/dialogTiming";
import { DialogError } from "../taskActions/DialogError";
import { useSingleSubmit } from "../taskActions/useSingleSubmit";
import { shownText } from "../ui/fieldValue";
import { CreationOptionsFields } from "../taskCreation/CreationOptionsFields";
import type { TaskType } from "../taskCreation/creationOptions";
import { bindToOpenProject } from "../stores/projectBinding";
import { openCreatedTask } from "../taskCreation/creationFlows";
import { useTaskCreationOptions, type TaskCreationOptions } from "../taskCreation/useTaskCreationOptions";
import type { TaskRecord } from "../tasks/types";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { DisclosureArrow } from "../ui/disclosure";
import { InsightBadge } from "./InsightBadge";
import { groupByKind, knownInsights, type Insight } from "./insights";
import { proposedTaskTitle, storyBrief, taskTypeForSelection } from "./storyBrief";
import form from "../taskActions/dialogs.module.css";
import styles from "./CreateTaskFromChatDialog.module.css";

export const NO_INSIGHTS_TEXT = "No insights to include — record an insight in the chat first.";
export const ALL_PROMOTED_TEXT =
  "Every insight has already been promoted. Click “Show already-promoted” to include them again, or record new insights in the chat.";
export const BLANK_TITLE_TEXT = "Title cannot be empty.";
export const NOTHING_SELECTED_TEXT = "Select at least one insight to create a task.";

const TITLE_ID = "ctc-title";
const PREVIEW_ID = "ctc-preview";

export interface CreateTaskFromChatDialogProps {
  open: boolean;
  chat: ChatRecord;
  onClose: () => void;
}

export function CreateTaskFromChatDialog({ open, chat, onClose }: CreateTaskFromChatDialogProps) {
  // The type is never seeded here: until the builder picks one it follows the selection.
  const options = useTaskCreationOptions(open, "task", "medium");
  if (!open) return null;
  return <OpenDialog options={options} chat={chat} onClose={onClose} />;
}

function OpenDialog({
  options,
  chat,
  onClose,
}: {
  options: TaskCreationOptions;
  chat: ChatRecord;
  onClose: () => void;
}) {
  const insights = useMemo(() => knownInsights(chat.insights), [chat.insights]);
  const promoted = useMemo(() => new Set(chat.promotedInsightIds), [chat.promotedInsightIds]);
  const promotedCount = insights.filter((insight) => promoted.has(insight.id)).length;
  const [title, setTitle] = useState(() => proposedTaskTitle(chat.title));
  const [selected, setSelected] = useState(
    () => new Set(insights.filter((insight) => !promoted.has(insight.id)).map((insight) => insight.id)),
  );
  const [showPromoted, setShowPromoted] = useState(false);
  const [previewOpen, setPreviewOpen] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [typeChosen, setTypeChosen] = useState(false);
  const [creating, submit] = useSingleSubmit();
  const titleField = useRef<HTMLInputElement>(null);
  useFocusAfterOpen(titleField);

  const visible = showPromoted ? insights : insights.filter((insight) => !promoted.has(insight.id));
  // Only what the builder can see ticked goes into the task; hiding an insight leaves it out.
  const chosen = visible.filter((insight) => selected.has(insight.id));
  const taskType: TaskType = typeChosen ? options.taskType : taskTypeForSelection(chosen);
  const shownOptions: TaskCreationOptions = {
    ...options,
    taskType,
    setTaskType: (type) => {
      setTypeChosen(true);
      options.setTaskType(type);
    },
  };
  const brief = storyBrief(chat, chosen);
  const ready = !creating && title.trim() !== "" && chosen.length > 0;

  const toggle = (insight: Insight) =>
    setSelected((previous) => {
      const next = new Set(previous);
      if (!next.delete(insight.id)) next.add(insight.id);
      return next;
    });

  const create = () =>
    submit(async () => {
      const trimmed = shownText(titleField, title).trim();
      if (trimmed === "") return setError(BLANK_TITLE_TEXT);
      if (chosen.length === 0) return setError(NOTHING_SELECTED_TEXT);
      const branch = options.validateBaseBranch();
      if (!branch.ok) return;
      setError(null);
      const madeIn = bindToOpenProject();
      let task: TaskRecord;
      try {
        task = (await createTask({
          title: trimmed,
          taskType,
          initialContext: brief,
          baseBranchOverride: branch.override,
        })) as TaskRecord;
      } catch (failure) {
        setError(displayError(failure).trim() || "The task could not be created.");
        return;
      }
      const insightIds = chosen.map((insight) => insight.id);
      await openCreatedTask(
        task,
        {
          applyTaskOptions: options.applyTaskOptions,
          onDone: (made) => {
            useChatStore.getState().annotatePromoted(chat.chatId, made.id, insightIds);
            onClose();
          },
          onLeft: onClose,
        },
        madeIn,
      );
    });

  // Enter in the title creates, as a one-field form would; the options keep their own keys.
  const onTitleKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== "Enter" || event.nativeEvent.isComposing) return;
    event.preventDefault();
    void create();
  };

  const empty = insights.length === 0 ? NO_INSIGHTS_TEXT : visible.length === 0 ? ALL_PROMOTED_TEXT : null;

  return (
    <Dialog
      open
      onClose={onClose}
      label="Create task from chat"
      size={options.advancedOpen ? "wide" : "default"}
      dismissible={!creating}
    >
      <div className={styles.form}>
        <div className={styles.body}>
          <h2 className={form.heading}>Create task from chat</h2>
          <div className={form.field}>
            <label className={form.label} htmlFor={TITLE_ID}>
              Title
            </label>
            <input
              ref={titleField}
              id={TITLE_ID}
              className={form.input}
              value={title}
              readOnly={creating}
              onChange={(event) => {
                setTitle(event.target.value);
                setError(null);
              }}
              onKeyDown={onTitleKey}
            />
          </div>
          <CreationOptionsFields options={shownOptions} />
          <div className={styles.insights}>
            <div className={styles.insightsHeader}>
              <span className={form.label}>Insights from this chat</span>
              {promotedCount > 0 ? (
                <Button variant="ghost" size="sm" onClick={() => setShowPromoted(!showPromoted)}>
                  {showPromoted
                    ? `Hide already-promoted (${promotedCount})`
                    : `Show already-promoted (${promotedCount})`}
                </Button>
              ) : null}
            </div>
            {empty ? (
              <p className={styles.empty}>{empty}</p>
            ) : (
              <div role="group" aria-label="Insights to include" className={styles.checklist}>
                {groupByKind(visible).flatMap((group) =>
                  group.insights.map((insight) => (
                    <label key={insight.id} className={styles.option}>
                      <input
                        type="checkbox"
                        checked={selected.has(insight.id)}
                        aria-label={`Include insight: ${insight.title}`}
                        onChange={() => toggle(insight)}
                      />
                      <InsightBadge kind={insight.kind} />
                      <span className={styles.optionTitle} title={insight.title}>
                        {insight.title}
                      </span>
                      {promoted.has(insight.id) ? (
                        <span className={styles.pill} role="note" aria-label="Already promoted">
                          promoted
                        </span>
                      ) : null}
                    </label>
                  )),
                )}
              </div>
            )}
          </div>
          <div className={styles.preview}>
            <Button
              variant="ghost"
              size="sm"
              className={styles.previewToggle}
              data-disclosure-trigger=""
              aria-expanded={previewOpen}
              aria-controls={PREVIEW_ID}
              onClick={() => setPreviewOpen(!previewOpen)}
            >
              <DisclosureArrow open={previewOpen} />
              {previewOpen ? "Hide Story brief preview" : "Show Story brief preview"}
            </Button>
            {previewOpen ? (
              // A long brief scrolls; the focus can reach it so the keyboard can scroll it too.
              <pre id={PREVIEW_ID} className={styles.brief} tabIndex={0} role="region" aria-label="Story brief preview">
                {brief}
              </pre>
            ) : null}
          </div>
          <DialogError message={error} />
        </div>
        <div className={form.actions}>
          <Button variant="ghost" onClick={onClose} disabled={creating}>
            Cancel
          </Button>
          <Button variant="accent" disabled={!ready} onClick={() => void create()}>
            {creating ? "Creating..." : "Create"}
          </Button>
        </div>
      </div>
    </Dialog>
  );
}
