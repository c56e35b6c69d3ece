// Open/closed state of a disclosure, optionally kept in local storage, and its two pieces.
import { useCallback, useRef, useState, type ReactNode } from "react";
import { readFlag, writeSetting } from "../storage/localSettings";
import { Icon } from "./Icon";
import styles from "./disclosure.module.css";

export interface DisclosureOptions {
  defaultOpen?: boolean;
  persistKey?: string;
}

export interface Disclosure {
  open: boolean;
  toggle: () => void;
  setOpen: (open: boolean) => void;
}

export function useDisclosure({ defaultOpen = false, persistKey }: DisclosureOptions = {}): Disclosure {
  const [open, setOpenState] = useState(() => (persistKey ? readFlag(persistKey, defaultOpen) : defaultOpen));
  const current = useRef(open);
  current.current = open;
  const setOpen = useCallback(
    (next: boolean) => {
      current.current = next;
      setOpenState(next);
      if (persistKey) writeSetting(persistKey, next ? "true" : "false");
    },
    [persistKey],
  );
  const toggle = useCallback(() => setOpen(!current.current), [setOpen]);
  return { open, toggle, setOpen };
}

export function DisclosureArrow({ open }: { open: boolean }) {
  return (
    <span className={styles.arrow} data-open={open ? "true" : undefined}>
      <Icon name="chevron-r" size="sm" color="inherit" />
    </span>
  );
}

/** Hidden and inert while closed, so nothing inside can take focus or clicks. */
export function CollapsibleRegion({ open, id, children }: { open: boolean; id?: string; children?: ReactNode }) {
  return (
    <div id={id} className={styles.region} hidden={!open} inert={!open}>
      {children}
    </div>
  );
}
