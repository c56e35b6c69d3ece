// How the design pane words a failed command: its own sentence, with the back end's words beside it.
import { displayError } from "../../commands/errors";

export const failureWithDetail = (text: string, error: unknown): string => {
  const detail = displayError(error);
  return detail ? `${text} (${detail})` : text;
};
