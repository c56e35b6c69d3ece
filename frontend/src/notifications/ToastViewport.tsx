// Shows the toasts: errors in an assertive live region, the rest in a polite one.
import { useEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import type { Toast } from "../stores/toastStore";
import { useTopDialog } from "../ui/openDialogs";
import { useNoticeClearance } from "../ui/toastClearance";
import styles from "./ToastViewport.module.css";

export const DEFAULT_VISIBLE_MS = 4_000;
export const EXIT_MS = 300;
export const REDUCED_EXIT_MS = 10;

const prefersReducedMotion = () =>
  typeof window.matchMedia === "function" && window.matchMedia("(prefers-reduced-motion: reduce)").matches;

function ToastItem({ toast, onDismiss }: { toast: Toast; onDismiss: (id: string) => void }) {
  const [leaving, setLeaving] = useState(false);
  const exitTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const latestDismiss = useRef(onDismiss);
  latestDismiss.current = onDismiss;

  const leave = () => {
    if (exitTimer.current !== null) return;
    setLeaving(true);
    exitTimer.current = setTimeout(
      () => latestDismiss.current(toast.id),
      prefersReducedMotion() ? REDUCED_EXIT_MS : EXIT_MS,
    );
  };

  // A toast's timing is fixed when it appears.
  useEffect(() => {
    if (toast.persistent) return;
    const timer = setTimeout(leave, toast.duration ?? DEFAULT_VISIBLE_MS);
    return () => clearTimeout(timer);
  }, [toast.id]);

  useEffect(
    () => () => {
      if (exitTimer.current !== null) clearTimeout(exitTimer.current);
    },
    [],
  );

  return (
    <li
      className={styles.toast}
      data-variant={toast.variant}
      data-leaving={leaving ? "true" : undefined}
      onClick={(event) => {
        // A persistent toast goes when its body is clicked; buttons handle themselves.
        if (toast.persistent && !(event.target as HTMLElement).closest("button")) leave();
      }}
    >
      {/* The message carries the live role: a list item may not take another role of its own. */}
      <span className={styles.message} role={toast.variant === "error" ? "alert" : "status"}>
        {toast.message}
      </span>
      {toast.action ? (
        <button
          type="button"
          className={styles.action}
          onClick={() => {
            toast.action!.onClick();
            leave();
          }}
        >
          {toast.action.label}
        </button>
      ) : null}
      <button type="button" className={styles.close} aria-label="Dismiss notification" onClick={leave}>
        ×
      </button>
    </li>
  );
}

export function ToastViewport({ toasts, onDismiss }: { toasts: readonly Toast[]; onDismiss: (id: string) => void }) {
  const errors = toasts.filter((t) => t.variant === "error");
  const others = toasts.filter((t) => t.variant !== "error");
  // An open dialog (Settings) covers everything outside it: the toasts then stand inside it, on top.
  const dialog = useTopDialog();
  // Above the action bars at the window's foot, so no notice covers their buttons.
  const clearance = useNoticeClearance();
  const viewport = (
    <section
      className={styles.viewport}
      aria-label="Notifications"
      style={clearance > 0 ? { bottom: `calc(${clearance}px + var(--space-2))` } : undefined}
    >
      <ol className={styles.region} aria-live="assertive">
        {errors.map((toast) => (
          <ToastItem key={toast.id} toast={toast} onDismiss={onDismiss} />
        ))}
      </ol>
      <ol className={styles.region} aria-live="polite">
        {others.map((toast) => (
          <ToastItem key={toast.id} toast={toast} onDismiss={onDismiss} />
        ))}
      </ol>
    </section>
  );
  return dialog ? createPortal(viewport, dialog) : viewport;
}
