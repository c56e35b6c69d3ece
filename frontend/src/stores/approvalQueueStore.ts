// Risky actions that agents asked the builder to allow; each agent waits for its answer.
import { create } from "zustand";

export interface ApprovalRequest {
  requestId: string;
  taskId: string;
  action: string;
  description: string;
  riskLevel: string;
  context: string;
}

interface ApprovalQueueState {
  queue: ApprovalRequest[];
  enqueue: (request: ApprovalRequest) => void;
  remove: (requestId: string) => void;
  reset: () => void;
}

export const useApprovalQueueStore = create<ApprovalQueueState>()((set, get) => ({
  queue: [],
  enqueue: (request) => {
    if (get().queue.some((queued) => queued.requestId === request.requestId)) return;
    set({ queue: [...get().queue, request] });
  },
  remove: (requestId) => set({ queue: get().queue.filter((request) => request.requestId !== requestId) }),
  reset: () => set({ queue: [] }),
}));
