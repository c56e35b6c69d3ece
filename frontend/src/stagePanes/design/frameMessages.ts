// The two messages between the design pane and a mockup frame.
export const MOCKUP_HEIGHT = "korvane:mockup-height";
export const MOCKUP_REMEASURE = "korvane:mockup-remeasure";
export const REMEASURE_AGAIN_MS = 200;

/** The height a frame reports, or null when the message is not a usable height report from that frame. */
export function reportedHeight(
  event: Pick<MessageEvent, "source" | "data">,
  frameWindow: Window | null | undefined,
): number | null {
  if (!frameWindow || event.source !== frameWindow) return null;
  const data = event.data as { type?: unknown; height?: unknown } | null;
  if (!data || typeof data !== "object" || data.type !== MOCKUP_HEIGHT) return null;
  const height = data.height;
  return typeof height === "number" && Number.isFinite(height) && height > 0 ? height : null;
}
