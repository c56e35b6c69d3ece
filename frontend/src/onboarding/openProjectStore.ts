// The open-project view's state that outlives the view while an open shows the loading view: an
// open in progress and the last open's error.
import { create } from "zustand";

interface OpenProjectState {
  opening: boolean;
  error: string | null;
  setOpening: (opening: boolean) => void;
  setError: (error: string | null) => void;
}

export const useOpenProjectStore = create<OpenProjectState>()((set) => ({
  opening: false,
  error: null,
  setOpening: (opening) => set({ opening }),
  setError: (error) => set({ error }),
}));
