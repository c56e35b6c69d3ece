// Hears the requests that agents park on the builder and queues or answers them.
import { useBackendEvent } from "../events/useBackendEvent";
import { useApprovalQueueStore, type ApprovalRequest } from "../stores/approvalQueueStore";
import { useProposalQueueStore } from "../stores/proposalQueueStore";
import { answerMermaidValidation, type MermaidValidationRequest } from "./mermaidValidation";

interface ProposalEvent {
  requestId: string;
  items?: unknown[];
  [field: string]: unknown;
}

const text = (value: unknown): string => (typeof value === "string" ? value : "");

export function toApprovalRequest(payload: Record<string, unknown>): ApprovalRequest {
  return {
    requestId: text(payload.requestId),
    taskId: text(payload.taskId),
    action: text(payload.action),
    description: text(payload.description),
    riskLevel: text(payload.riskLevel),
    context: text(payload.context),
  };
}

export function useAgentRequests(): void {
  useBackendEvent<MermaidValidationRequest>("mcp:validate-mermaid", (payload) => {
    if (payload && typeof payload.id === "string")
      void answerMermaidValidation({ id: payload.id, source: text(payload.source) });
  });
  useBackendEvent<ProposalEvent>("mcp:propose-backlog-items", (payload) => {
    if (!payload || typeof payload.requestId !== "string") return;
    const { requestId, items, ...provenance } = payload;
    useProposalQueueStore.getState().enqueue({ requestId, provenance, items: Array.isArray(items) ? items : [] });
  });
  useBackendEvent<Record<string, unknown>>("mcp:approval-request", (payload) => {
    if (!payload || typeof payload.requestId !== "string") return;
    useApprovalQueueStore.getState().enqueue(toApprovalRequest(payload));
  });
}
