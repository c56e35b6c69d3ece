// Answers an agent's request to check that a Mermaid diagram renders as the builder would see it.
import { reportMermaidValidation } from "../commands/api/stages";
import { errorText } from "../commands/errors";
import { renderMermaid } from "../diagram/renderMermaid";

export interface MermaidValidationRequest {
  id: string;
  source: string;
}

export const MERMAID_RENDER_FAILED = "Mermaid render failed";

export async function answerMermaidValidation({ id, source }: MermaidValidationRequest): Promise<void> {
  let ok = true;
  let error: string | null = null;
  try {
    await renderMermaid("mermaid-validate", source);
  } catch (failure) {
    ok = false;
    const message = (errorText(failure) ?? "").trim();
    error = message === "" ? MERMAID_RENDER_FAILED : message;
  }
  try {
    await reportMermaidValidation(id, ok, error);
  } catch (failure) {
    console.warn("[mermaid-validate] failed to report result", failure);
  }
}
