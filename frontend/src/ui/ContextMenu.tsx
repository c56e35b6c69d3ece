// A context menu at a point, in the landmark of the element it opened from, run from the
// keyboard or the mouse.
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { Icon, type IconName } from "./Icon";
import { focusedOpener, handleMenuArrowKeys, menuLayer, returnFocus } from "./menuFocus";
import { placeAtPoint, type Point } from "./popoverPlacement";
import { scrollMovesPoint } from "./scrollMovesPoint";
import { listenToScrollsFromNow } from "./scrollsFromNow";
import { usePressOutside } from "./usePressOutside";
import { useViewportPlacement } from "./useViewportPlacement";
import styles from "./ContextMenu.module.css";

export interface ContextMenuItem {
  label: string;
  icon?: IconName;
  variant?: "danger";
  separatorBefore?: boolean;
  onClick: () => void;
}

export interface ContextMenuProps {
  items: readonly ContextMenuItem[];
  position: Point;
  onClose: () => void;
}

export function ContextMenu({ items, position, onClose }: ContextMenuProps) {
  const menu = useRef<HTMLDivElement>(null);
  const placement = useViewportPlacement(menu, position, (size, viewport) => placeAtPoint(position, size, viewport), [
    position.x,
    position.y,
  ]);
  const latestClose = useRef(onClose);
  latestClose.current = onClose;
  const latestPosition = useRef(position);
  latestPosition.current = position;
  const [opener] = useState(focusedOpener);
  // Escape and Tab close the menu and put the focus back on its opener: Tab never walks
  // on into the page behind an open menu.
  const closeFromKeyboard = () => {
    latestClose.current();
    returnFocus(opener);
  };
  const latestKeyboardClose = useRef(closeFromKeyboard);
  latestKeyboardClose.current = closeFromKeyboard;

  useLayoutEffect(() => {
    menu.current?.querySelector<HTMLElement>("[role=menuitem]")?.focus();
  }, [position.x, position.y]);

  usePressOutside(menu, true, () => latestClose.current());

  useEffect(() => {
    const close = () => latestClose.current();
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") latestKeyboardClose.current();
    };
    document.addEventListener("keydown", onKey);
    // A scroll that moves the anchor away from the menu closes it; a terminal scrolling with
    // its output elsewhere does not.
    const stopScrolls = listenToScrollsFromNow((event) => {
      if (scrollMovesPoint(event.target, latestPosition.current)) close();
    });
    window.addEventListener("resize", close);
    return () => {
      document.removeEventListener("keydown", onKey);
      stopScrolls();
      window.removeEventListener("resize", close);
    };
  }, []);

  return createPortal(
    <div
      ref={menu}
      role="menu"
      className={styles.menu}
      style={{ left: placement.left, top: placement.top }}
      onKeyDown={(event) => {
        if (event.key === "Tab") {
          event.preventDefault();
          closeFromKeyboard();
          return;
        }
        handleMenuArrowKeys(event);
      }}
    >
      {items.map((item, index) => (
        <div key={`${item.label}-${index}`} className={styles.row}>
          {item.separatorBefore ? <div role="separator" className={styles.separator} /> : null}
          <button
            type="button"
            role="menuitem"
            className={styles.item}
            data-danger={item.variant === "danger" ? "true" : undefined}
            aria-label={item.variant === "danger" ? `${item.label} (destructive)` : undefined}
            onClick={() => {
              item.onClick();
              latestClose.current();
            }}
          >
            {item.icon ? (
              <Icon name={item.icon} size="sm" color={item.variant === "danger" ? "error" : "default"} />
            ) : null}
            <span>{item.label}</span>
          </button>
        </div>
      ))}
    </div>,
    menuLayer(opener),
  );
}
