// Shared pieces of the multi-line task forms: the submit chord, its hint and a field that grows.
import type { KeyboardEvent } from "react";
import { isMacPlatform } from "../shortcuts/shortcuts";

/** Ctrl+Enter, or Command+Enter on macOS. */
export const isSubmitChord = (event: KeyboardEvent): boolean =>
  event.key === "Enter" && (event.ctrlKey || event.metaKey);

export const submitHint = (what: string): string => `${isMacPlatform() ? "⌘" : "Ctrl+"}Enter to ${what}`;

export function growToContent(element: HTMLTextAreaElement | null): void {
  if (!element) return;
  element.style.height = "auto";
  element.style.height = `${element.scrollHeight}px`;
}
