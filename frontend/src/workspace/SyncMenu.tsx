// The sync actions menu, opened above the branch segment and run from the keyboard or the mouse.
import { useLayoutEffect, useRef, type RefObject } from "react";
import { createPortal } from "react-dom";
import { cx } from "../ui/classNames";
import { Icon } from "../ui/Icon";
import { handleMenuArrowKeys, menuLayer } from "../ui/menuFocus";
import { useAnchoredDismiss } from "../ui/useAnchoredDismiss";
import { useViewportPlacement } from "../ui/useViewportPlacement";
import type { Point } from "../ui/popoverPlacement";
import { placeAboveAnchor } from "./menuPlacement";
import type { SyncMenuItem, SyncMenuModel } from "./syncMenuModel";
import styles from "./SyncMenu.module.css";

export interface SyncMenuProps {
  model: SyncMenuModel;
  state: string;
  anchor: Point;
  /** Presses on the anchor are the anchor's own (it toggles the menu). */
  anchorRef: RefObject<HTMLElement | null>;
  onSelect: (item: SyncMenuItem) => void;
  onClose: () => void;
}

export function SyncMenu({ model, state, anchor, anchorRef, onSelect, onClose }: SyncMenuProps) {
  const menu = useRef<HTMLDivElement>(null);
  // Re-placed when the anchor moves or the state brings another number of items.
  const placement = useViewportPlacement(menu, anchor, (size, viewport) => placeAboveAnchor(anchor, size, viewport), [
    anchor.x,
    anchor.y,
    model.items.length,
  ]);
  const latestClose = useRef(onClose);
  latestClose.current = onClose;

  useLayoutEffect(() => {
    menu.current?.querySelector<HTMLElement>("[role=menuitem]")?.focus();
  }, []);

  useAnchoredDismiss(menu, anchorRef, onClose);

  return createPortal(
    <div
      ref={menu}
      role="menu"
      aria-label="Sync actions"
      data-state={state}
      className={styles.menu}
      style={{ left: placement.left, top: placement.top }}
      onKeyDown={(event) => {
        // Tab closes the menu back onto its anchor rather than walking on into the page behind it.
        if (event.key === "Tab") {
          event.preventDefault();
          latestClose.current();
          anchorRef.current?.focus();
          return;
        }
        handleMenuArrowKeys(event);
      }}
    >
      {model.header ? <p className={styles.header}>{model.header}</p> : null}
      {model.items.map((item) => (
        <div key={item.label} className={styles.row}>
          {item.separatorBefore ? <div role="separator" className={styles.separator} /> : null}
          <button
            type="button"
            role="menuitem"
            className={cx(styles.item, item.dominant && styles.dominant)}
            data-dominant={item.dominant ? "true" : undefined}
            aria-disabled={item.disabled ? "true" : undefined}
            onClick={() => {
              if (item.disabled) return;
              latestClose.current();
              onSelect(item);
            }}
          >
            <Icon name={item.icon} size="sm" color={item.dominant ? "active" : "default"} />
            <span>{item.label}</span>
          </button>
        </div>
      ))}
    </div>,
    menuLayer(anchorRef.current),
  );
}
