// Whether the set-up result dialog was dismissed: it starts dismissed, and a set-up run whose end
// is to be announced clears the mark until the builder closes the dialog or starts a first task.
import { create } from "zustand";

interface SetupCompleteState {
  dismissed: boolean;
  setDismissed: (dismissed: boolean) => void;
}

export const useSetupCompleteStore = create<SetupCompleteState>()((set) => ({
  dismissed: true,
  setDismissed: (dismissed) => set({ dismissed }),
}));
