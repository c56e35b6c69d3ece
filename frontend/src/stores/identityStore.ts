// The builder's identity and GitHub handle, one for the application.
import { create } from "zustand";
import { getBuilderIdentity, resolveGithubIdentity } from "../commands/api/sync";
import { reportError } from "../reporting/crash";
import type { IdentityRecord } from "../reporting/identity";

export interface GithubHandle {
  handle: string;
  source: "config" | "gh-api" | "git-user-name" | "git-user-email" | string;
}

interface IdentityState {
  identity: IdentityRecord | null;
  loading: boolean;
  githubHandle: GithubHandle | null;
  githubLoading: boolean;
  githubLoaded: boolean;
  load: () => Promise<void>;
  setFromEvent: (identity: IdentityRecord | null) => void;
  loadGithubHandle: () => Promise<void>;
  reset: () => void;
}

const INITIAL = { identity: null, loading: false, githubHandle: null, githubLoading: false, githubLoaded: false };

export const useIdentityStore = create<IdentityState>()((set, get) => ({
  ...INITIAL,
  load: async () => {
    if (get().loading) return;
    set({ loading: true });
    try {
      set({ identity: ((await getBuilderIdentity()) as IdentityRecord | null) ?? null });
    } catch (error) {
      reportError({ category: "identity.load" }, error);
    } finally {
      set({ loading: false });
    }
  },
  setFromEvent: (identity) => set({ identity: identity ?? null }),
  loadGithubHandle: async () => {
    if (get().githubLoading) return;
    set({ githubLoading: true });
    try {
      set({ githubHandle: ((await resolveGithubIdentity()) as GithubHandle | null) ?? null });
    } catch (error) {
      reportError({ category: "identity.githubHandle" }, error);
    } finally {
      set({ githubLoading: false, githubLoaded: true });
    }
  },
  reset: () => set({ ...INITIAL }),
}));
