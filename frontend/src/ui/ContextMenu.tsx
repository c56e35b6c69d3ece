// A context menu in a layer on the page body at a point, run from the keyboard or the mouse.
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { Icon, type IconName } from "./Icon";
import { placeAtPoint, type Point } from "./popoverPlacement";
import { usePressOutside } from "./usePressOutside";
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
  const [placement, setPlacement] = useState(() => ({ left: position.x, top: position.y }));
  const latestClose = useRef(onClose);
  latestClose.current = onClose;

  useLayoutEffect(() => {
    const element = menu.current;
    if (!element) return;
    const rect = element.getBoundingClientRect();
    setPlacement(placeAtPoint(position, { width: rect.width, height: rect.height }, { width: window.innerWidth, height: window.innerHeight }));
    element.querySelector<HTMLElement>("[role=menuitem]")?.focus();
  }, [position.x, position.y]);

  usePressOutside(menu, true, () => latestClose.current());

  useEffect(() => {
    const close = () => latestClose.current();
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") close();
    };
    document.addEventListener("keydown", onKey);
    // A scroll anywhere moves the anchor away from the menu.
    window.addEventListener("scroll", close, true);
    window.addEventListener("resize", close);
    return () => {
      document.removeEventListener("keydown", onKey);
      window.removeEventListener("scroll", close, true);
      window.removeEventListener("resize", close);
    };
  }, []);

  const moveFocus = (step: number) => {
    const buttons = [...(menu.current?.querySelectorAll<HTMLElement>("[role=menuitem]") ?? [])];
    if (buttons.length === 0) return;
    const at = buttons.indexOf(document.activeElement as HTMLElement);
    buttons[(at + step + buttons.length) % buttons.length].focus();
  };

  return createPortal(
    <div
      ref={menu}
      role="menu"
      className={styles.menu}
      style={{ left: placement.left, top: placement.top }}
      onKeyDown={(event) => {
        if (event.key === "ArrowDown") {
          event.preventDefault();
          moveFocus(1);
        } else if (event.key === "ArrowUp") {
          event.preventDefault();
          moveFocus(-1);
        }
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
            {item.icon ? <Icon name={item.icon} size="sm" color={item.variant === "danger" ? "error" : "default"} /> : null}
            <span>{item.label}</span>
          </button>
        </div>
      ))}
    </div>,
    document.body,
  );
}
