// The round activity indicator of busy buttons and loading states.
import { cx } from "./classNames";
import styles from "./Spinner.module.css";

export interface SpinnerProps {
  size?: "sm" | "md" | "lg";
  tone?: "default" | "current";
  className?: string;
}

export function Spinner({ size = "md", tone = "default", className }: SpinnerProps) {
  return <span aria-hidden="true" className={cx(styles.spinner, className)} data-size={size} data-tone={tone} />;
}
