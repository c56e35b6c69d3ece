// The head of the agents' proposal queue, reviewed item by item: the builder keeps, edits or
// dismisses each proposed item and answers once; kept items become backlog items at once.
import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { mcpRespondProposal } from "../commands/api/backlog";
import { useBacklogStore, type BacklogItem } from "../stores/backlogStore";
import { useProposalQueueStore } from "../stores/proposalQueueStore";
import { useTaskStore } from "../stores/taskStore";
import { Button } from "../ui/Button";
import { Dialog } from "../ui/Dialog";
import { DraftCard, type Suggestions } from "./DraftCard";
import {
  dependencyLabel,
  draftsFrom,
  footerState,
  groupDrafts,
  originDescriptor,
  provenanceLines,
  readRequest,
  resolutionOf,
  suggestionsOf,
  summaryLine,
  waitingLine,
  type ProposalDraft,
} from "./proposalModel";
import { ProvenanceBanner } from "./ProvenanceBanner";
import styles from "./ProposedWorkDialog.module.css";

export function ProposedWorkDialog() {
  const head = useProposalQueueStore((state) => state.queue[0] ?? null);
  const waiting = useProposalQueueStore((state) => Math.max(0, state.queue.length - 1));
  const request = useMemo(() => (head ? readRequest(head) : null), [head]);
  const taskTitle = useTaskStore((state) => (request?.taskId ? state.tasks[request.taskId]?.title : undefined));
  const backlog = useBacklogStore((state) => state.items);
  const [drafts, setDrafts] = useState<ProposalDraft[]>([]);
  const [draftsFor, setDraftsFor] = useState<string | null>(null);
  const [failed, setFailed] = useState<ReadonlySet<string>>(new Set());
  const [saving, setSaving] = useState(false);
  // The request an answer is on its way for: a second press before the first settles sends nothing.
  const answering = useRef<string | null>(null);

  const requestId = request?.requestId ?? null;
  useEffect(() => {
    setDrafts(request ? draftsFrom(request.items) : []);
    setDraftsFor(requestId);
    setFailed(new Set());
    setSaving(false);
    answering.current = null;
    // Drafts are rebuilt only for a new request, never on a re-render of the same one.
  }, [requestId]);

  // Like every dialog, the first field takes the focus shortly after opening: a title to fill in
  // when an item has none, else the first item's control.
  const content = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (draftsFor === null) return;
    const timer = window.setTimeout(() => {
      const first =
        content.current?.querySelector<HTMLElement>("input, textarea, select") ??
        content.current?.querySelector<HTMLElement>("section button");
      first?.focus();
    }, 50);
    return () => window.clearTimeout(timer);
  }, [draftsFor]);

  const suggestions: Suggestions = useMemo(() => {
    const items = Object.values(backlog) as Record<string, unknown>[];
    return {
      epics: suggestionsOf(items, "epic"),
      modules: suggestionsOf(items, "module"),
      labels: suggestionsOf(items, "labels"),
    };
  }, [backlog]);

  if (!request || draftsFor !== request.requestId) return null;

  const footer = footerState(drafts, saving);
  const groups = groupDrafts(drafts, request.items);
  const several = request.items.length > 1;

  const update = (localId: string, changes: Partial<ProposalDraft>) =>
    setDrafts((current) => current.map((draft) => (draft.localId === localId ? { ...draft, ...changes } : draft)));
  const setAllKept = (keep: boolean) => setDrafts((current) => current.map((draft) => ({ ...draft, keep })));

  const answer = async (sent: ProposalDraft[]) => {
    if (answering.current === request.requestId) return;
    answering.current = request.requestId;
    setSaving(true);
    const provenance = { agent: request.agent, originDescriptor: originDescriptor(request, taskTitle) };
    try {
      const created = await mcpRespondProposal(request.requestId, provenance, sent.map(resolutionOf));
      for (const item of Array.isArray(created) ? (created as BacklogItem[]) : []) {
        if (item && typeof item.id === "string") useBacklogStore.getState().setItem(item);
      }
      useProposalQueueStore.getState().resolveHead();
    } catch {
      // Nothing of the proposal is in the backlog until this save succeeds
      // (the agent's own wait ending writes nothing), so it stays to be saved again.
      setFailed(new Set(sent.filter((draft) => draft.keep).map((draft) => draft.localId)));
      setSaving(false);
      answering.current = null;
    }
  };

  const save = () => {
    if (!footer.disabled) void answer(drafts);
  };
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === "Enter" && (event.ctrlKey || event.metaKey)) {
      event.preventDefault();
      save();
    }
  };

  return (
    <Dialog
      open
      onClose={() => {}}
      dismissible={false}
      size="wide"
      label="Review proposed work"
      footer={
        <div className={styles.footer}>
          <span className={styles.count}>
            {footer.kept} of {drafts.length} kept
          </span>
          {waitingLine(waiting) ? <span className={styles.waiting}>{waitingLine(waiting)}</span> : null}
          <span className={styles.spacer} />
          <Button
            variant="ghost"
            disabled={saving}
            onClick={() => void answer(drafts.map((draft) => ({ ...draft, keep: false })))}
          >
            Cancel
          </Button>
          <Button
            variant={footer.primary ? "primary" : "secondary"}
            disabled={footer.disabled}
            loading={saving}
            onClick={save}
          >
            {footer.label}
          </Button>
        </div>
      }
    >
      <div ref={content} className={styles.content} onKeyDown={onKeyDown}>
        <h2 className={styles.heading}>Review proposed work</h2>
        <ProvenanceBanner lines={provenanceLines(request, taskTitle)} reason={request.reason} />
        {several ? (
          <div className={styles.summary}>
            <span>{summaryLine(request.items.length, groups.length)}</span>
            <Button variant="ghost" size="sm" disabled={saving} onClick={() => setAllKept(true)}>
              Keep all
            </Button>
            <Button variant="ghost" size="sm" disabled={saving} onClick={() => setAllKept(false)}>
              Dismiss all
            </Button>
          </div>
        ) : null}
        {groups.map((group) => (
          <div key={group.epic} className={styles.group}>
            {several ? <h3 className={styles.epic}>{group.epic}</h3> : null}
            {group.drafts.map((draft) => (
              <DraftCard
                key={draft.localId}
                draft={draft}
                failed={failed.has(draft.localId)}
                saving={saving}
                suggestions={suggestions}
                dependencyLabel={(id) => dependencyLabel(id, drafts, backlog)}
                onChange={(changes) => update(draft.localId, changes)}
              />
            ))}
          </div>
        ))}
      </div>
    </Dialog>
  );
}
