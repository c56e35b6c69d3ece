// Other builders' live sessions on this repository, as the presence heartbeat reports them.
import { create } from "zustand";

export interface PeerPresence {
  sessionId: string;
  builder: { displayName?: string | null; avatarUrl?: string | null; [field: string]: unknown };
  activeTasks: { taskId: string; stage: string }[];
  [field: string]: unknown;
}

interface PeerState {
  peers: PeerPresence[];
  setPeers: (peers: PeerPresence[]) => void;
}

export const usePeerStore = create<PeerState>()((set) => ({
  peers: [],
  setPeers: (peers) => set({ peers: Array.isArray(peers) ? peers : [] }),
}));
