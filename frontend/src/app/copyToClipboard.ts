// Copies text for the builder and tells them when the clipboard refused.
/** True when the text reached the clipboard. */
export async function copyToClipboard(text: string, _successMessage?: string): Promise<boolean> {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    return false;
  }
}
