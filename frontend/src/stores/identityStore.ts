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

// The handle's load in progress, and whether a load was asked for while it ran: the answer it
// will give may be older than what was asked for (a handle just saved), so one more load
// follows it. A reset starts a new generation, so a load left over from before it changes nothing.
let handleLoad: Promise<void> | null = null;
let loadAgain = false;
let generation = 0;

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
  loadGithubHandle: () => {
    if (handleLoad) {
      loadAgain = true;
      return handleLoad;
    }
    const mine = generation;
    const current = () => mine === generation;
    const loadUntilCurrent = async () => {
      set({ githubLoading: true });
      do {
        loadAgain = false;
        try {
          const handle = ((await resolveGithubIdentity()) as GithubHandle | null) ?? null;
          if (current()) set({ githubHandle: handle });
        } catch (error) {
          reportError({ category: "identity.githubHandle" }, error);
        }
        if (current()) set({ githubLoaded: true });
      } while (loadAgain && current());
      if (current()) set({ githubLoading: false });
    };
    const load = loadUntilCurrent().finally(() => {
      if (handleLoad === load) handleLoad = null;
    });
    handleLoad = load;
    return load;
  },
  reset: () => {
    generation += 1;
    handleLoad = null;
    loadAgain = false;
    set({ ...INITIAL });
  },
}));
