// The one button: variants, sizes, a busy state that swallows clicks, and an attention pulse.
import { forwardRef, type ButtonHTMLAttributes } from "react";
import { cx } from "./classNames";
import { Spinner } from "./Spinner";
import styles from "./Button.module.css";

export type ButtonVariant = "primary" | "secondary" | "ghost" | "accent" | "danger";
export type ButtonSize = "sm" | "md" | "lg";

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  variant?: ButtonVariant;
  size?: ButtonSize;
  loading?: boolean;
  attention?: boolean;
}

export const Button = forwardRef<HTMLButtonElement, ButtonProps>(function Button(
  {
    variant = "primary",
    size = "md",
    loading = false,
    attention = false,
    disabled = false,
    className,
    children,
    onClick,
    type = "button",
    ...rest
  },
  ref,
) {
  const inactive = disabled || loading;
  return (
    <button
      {...rest}
      ref={ref}
      type={type}
      className={cx(styles.button, className)}
      data-variant={variant}
      data-size={size}
      data-attention={attention && !inactive ? "true" : undefined}
      disabled={inactive}
      aria-busy={loading || undefined}
      onClick={(event) => {
        if (loading) {
          event.preventDefault();
          return;
        }
        onClick?.(event);
      }}
    >
      {loading ? <Spinner size="sm" tone="current" /> : null}
      {children}
    </button>
  );
});
