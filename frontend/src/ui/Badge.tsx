// A small status label in one of the theme's badge colours.
import type { ReactNode } from "react";
import styles from "./Badge.module.css";

export type BadgeVariant =
  | "default"
  | "active"
  | "success"
  | "warning"
  | "error"
  | "stage-scope"
  | "stage-design"
  | "stage-architecture"
  | "stage-implementation"
  | "stage-review"
  | "stage-release"
  | "awaiting-review"
  | "changes-requested";

export function Badge({ variant = "default", children }: { variant?: BadgeVariant; children?: ReactNode }) {
  return (
    <span className={styles.badge} data-variant={variant}>
      {children}
    </span>
  );
}
