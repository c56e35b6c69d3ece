// The small dialog behind the status bar's versions segment that updates the agent CLI in place; Tab stays within it.
import { useLayoutEffect, useRef, type RefObject } from "react";
import { createPortal } from "react-dom";
import { Button } from "../../ui/Button";
import { keepTabWithin } from "../../ui/focusTrap";
import type { Point } from "../../ui/popoverPlacement";
import { useAnchoredDismiss } from "../../ui/useAnchoredDismiss";
import { useViewportPlacement } from "../../ui/useViewportPlacement";
import { placeAboveAnchorInside } from "./updatePopoverPlacement";
import type { ClaudeUpdateOffer } from "./useClaudeUpdateOffer";
import styles from "./UpdateOfferPopover.module.css";

export interface UpdateOfferPopoverProps {
  offer: ClaudeUpdateOffer;
  anchor: Point;
  /** Presses on the anchor are the anchor's own (it toggles the popover). */
  anchorRef: RefObject<HTMLElement | null>;
  onClose: () => void;
}

export function UpdateOfferPopover({ offer, anchor, anchorRef, onClose }: UpdateOfferPopoverProps) {
  const box = useRef<HTMLDivElement>(null);
  const latestClose = useRef(onClose);
  latestClose.current = onClose;
  // Re-placed whenever what it shows changes its size.
  const placement = useViewportPlacement(
    box,
    anchor,
    (size, viewport) => placeAboveAnchorInside(anchor, size, viewport),
    [anchor.x, anchor.y, offer.status, offer.error, offer.installed, offer.recommended],
  );

  useLayoutEffect(() => {
    box.current?.querySelector<HTMLElement>("button")?.focus();
  }, []);

  useAnchoredDismiss(box, anchorRef, onClose);

  const running = offer.status === "running";
  return createPortal(
    <div
      ref={box}
      role="dialog"
      aria-label="Update Claude Code"
      className={styles.popover}
      onKeyDown={(event) => keepTabWithin(event, box.current)}
      style={{ left: placement.left, top: placement.top }}
    >
      <p
        className={styles.text}
      >{`Update Claude Code to ${offer.recommended} for the latest reliability improvements.`}</p>
      {offer.installed !== null ? (
        <p className={styles.installed}>{`You are running Claude Code ${offer.installed}.`}</p>
      ) : null}
      {offer.status === "error" && offer.error !== null ? (
        <p className={styles.error} role="alert">
          {offer.error}
        </p>
      ) : null}
      <div className={styles.actions}>
        <Button size="sm" loading={running} onClick={() => void offer.update()}>
          {running ? "Updating" : "Update Claude Code"}
        </Button>
        <Button size="sm" variant="ghost" onClick={() => latestClose.current()}>
          Close
        </Button>
      </div>
    </div>,
    document.body,
  );
}
