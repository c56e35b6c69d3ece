// A modal dialog on the platform's dialog element: Tab and Shift+Tab go round its own controls,
// focus comes back on close, Escape and backdrop clicks close only a dismissible one.
import { useEffect, useLayoutEffect, useRef, type ReactNode } from "react";
import { cx } from "./classNames";
import styles from "./Dialog.module.css";
import { keepTabWithin } from "./focusTrap";
import { dialogClosed, dialogShown } from "./openDialogs";

export interface DialogProps {
  open: boolean;
  onClose: () => void;
  label: string;
  size?: "default" | "wide" | "full";
  dismissible?: boolean;
  footer?: ReactNode;
  /** An extra class on the dialog element, for a look of the caller's own (its backdrop, its padding). */
  className?: string;
  children?: ReactNode;
}

function showModal(element: HTMLDialogElement): void {
  if (element.open) return;
  if (typeof element.showModal === "function") {
    try {
      element.showModal();
      return;
    } catch {
      // Not connected or already open elsewhere: fall back to the attribute.
    }
  }
  element.setAttribute("open", "");
}

function closeModal(element: HTMLDialogElement): void {
  if (typeof element.close === "function") element.close();
  else element.removeAttribute("open");
}

/**
 * A dialog mounted open inside this one (the sync log asked for together with settings) ran its
 * own opening first, as children's effects run before their parent's, so it would sit under this
 * one in the top layer, hidden and inert: each is shown again, above.
 */
function raiseNestedDialogs(element: HTMLDialogElement): void {
  for (const nested of element.querySelectorAll("dialog")) {
    if (!nested.open) continue;
    closeModal(nested);
    showModal(nested);
  }
}

export function Dialog({
  open,
  onClose,
  label,
  size = "default",
  dismissible = true,
  footer,
  className,
  children,
}: DialogProps) {
  if (!open) return null;
  return (
    <OpenDialog
      onClose={onClose}
      label={label}
      size={size}
      dismissible={dismissible}
      footer={footer}
      className={className}
    >
      {children}
    </OpenDialog>
  );
}

function OpenDialog({ onClose, label, size, dismissible, footer, className, children }: Omit<DialogProps, "open">) {
  const ref = useRef<HTMLDialogElement>(null);
  const pressedOnBackdrop = useRef(false);
  const latestClose = useRef(onClose);
  latestClose.current = onClose;

  useLayoutEffect(() => {
    const element = ref.current;
    if (!element) return;
    const previouslyFocused = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    showModal(element);
    raiseNestedDialogs(element);
    dialogShown(element);
    // Engines differ in where an opened dialog puts the focus (WebKit may keep it on the dialog
    // itself): the field marked for it takes it now, so keys typed at once land in it.
    element.querySelector<HTMLElement>("[data-autofocus]")?.focus();
    return () => {
      dialogClosed(element);
      closeModal(element);
      if (previouslyFocused && previouslyFocused.isConnected) previouslyFocused.focus();
    };
  }, []);

  useEffect(() => {
    const element = ref.current;
    if (!element) return;
    // The platform's own cancel (Escape) would close the element behind our back.
    const onCancel = (event: Event) => {
      event.preventDefault();
      if (dismissible) latestClose.current();
    };
    element.addEventListener("cancel", onCancel);
    return () => element.removeEventListener("cancel", onCancel);
  }, [dismissible]);

  return (
    <dialog
      ref={ref}
      className={cx(styles.dialog, className)}
      aria-label={label}
      aria-modal="true"
      data-size={size}
      onKeyDown={(event) => {
        keepTabWithin(event, ref.current);
        if (event.key !== "Escape") return;
        event.preventDefault();
        if (dismissible) latestClose.current();
      }}
      onMouseDown={(event) => {
        pressedOnBackdrop.current = event.target === event.currentTarget;
      }}
      onMouseUp={(event) => {
        const releasedOnBackdrop = event.target === event.currentTarget;
        const both = pressedOnBackdrop.current && releasedOnBackdrop;
        pressedOnBackdrop.current = false;
        if (both && dismissible) latestClose.current();
      }}
    >
      <div className={styles.panel}>
        {footer !== undefined && footer !== null ? (
          <>
            <div className={styles.body}>{children}</div>
            <div className={styles.footer}>{footer}</div>
          </>
        ) : (
          children
        )}
      </div>
    </dialog>
  );
}
