// One line icon of the set, as inline SVG.
import { ICONS, type IconDrawing, type IconName } from "./icons";
import { cx } from "./classNames";
import styles from "./Icon.module.css";

export type IconSize = "sm" | "md" | "lg";
export type IconColor = "default" | "active" | "hover" | "inherit" | "success" | "warning" | "error" | "info";

export interface IconProps {
  name: IconName;
  size?: IconSize;
  color?: IconColor;
  className?: string;
  /** With a name the icon is an image; without one it is hidden from assistive technology. */
  label?: string;
}

export function Icon({ name, size = "md", color = "default", className, label }: IconProps) {
  const drawing: IconDrawing = ICONS[name];
  const box = drawing.viewBox;
  const defaultWidth = box === 24 ? 1.8 : 1.5;
  return (
    <svg
      className={cx(styles.icon, className)}
      data-size={size}
      data-color={color}
      data-icon={name}
      viewBox={`0 0 ${box} ${box}`}
      fill="none"
      strokeLinecap="round"
      strokeLinejoin="round"
      {...(label ? { role: "img", "aria-label": label } : { "aria-hidden": true })}
    >
      {drawing.strokes.map((stroke, index) => (
        <path
          key={index}
          d={stroke.d}
          className={stroke.accent ? styles.accent : styles.stroke}
          strokeWidth={stroke.width ?? defaultWidth}
        />
      ))}
    </svg>
  );
}

export type { IconName };
