// Backlog items that agents proposed and that wait for the builder, oldest first.
import { create } from "zustand";

export interface Proposal {
  requestId: string;
  provenance: Record<string, unknown>;
  items: unknown[];
}

interface ProposalQueueState {
  queue: Proposal[];
  enqueue: (proposal: Proposal) => void;
  resolveHead: () => void;
  reset: () => void;
}

export const useProposalQueueStore = create<ProposalQueueState>()((set, get) => ({
  queue: [],
  enqueue: (proposal) => {
    if (get().queue.some((queued) => queued.requestId === proposal.requestId)) return;
    set({ queue: [...get().queue, proposal] });
  },
  resolveHead: () => set({ queue: get().queue.slice(1) }),
  reset: () => set({ queue: [] }),
}));
