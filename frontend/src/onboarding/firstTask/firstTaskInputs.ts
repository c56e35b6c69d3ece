// What the first-task view hands the application: an issue to import, and the handler of each
// way to a first task; its panels and the handlers read these without importing the view.
import type { TaskSuggestion } from "../../stores/taskSuggestionsStore";

export interface ImportInput {
  sourceSystem: string;
  sourceId: string;
  sourceUrl: string | null;
}

export interface FirstTaskHandlers {
  onWrite: (text: string) => Promise<void>;
  onImport: (input: ImportInput) => Promise<void>;
  onSuggestRequest: () => Promise<void>;
  onSuggestionPick: (suggestion: TaskSuggestion) => Promise<void>;
}
