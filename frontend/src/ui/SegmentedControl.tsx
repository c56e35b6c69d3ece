// A row of mutually exclusive options, as a radio group or a tab list.
import styles from "./SegmentedControl.module.css";

export interface SegmentedOption<T extends string> {
  value: T;
  label: string;
}

export interface SegmentedControlProps<T extends string> {
  options: readonly SegmentedOption<T>[];
  value: T;
  onChange: (value: T) => void;
  role?: "radiogroup" | "tablist";
  label?: string;
}

export function SegmentedControl<T extends string>({
  options,
  value,
  onChange,
  role = "radiogroup",
  label,
}: SegmentedControlProps<T>) {
  const itemRole = role === "radiogroup" ? "radio" : "tab";
  return (
    <div className={styles.control} role={role} aria-label={label}>
      {options.map((option) => {
        const chosen = option.value === value;
        return (
          <button
            key={option.value}
            type="button"
            role={itemRole}
            className={styles.option}
            data-chosen={chosen ? "true" : undefined}
            {...(itemRole === "radio" ? { "aria-checked": chosen } : { "aria-selected": chosen })}
            onClick={() => onChange(option.value)}
          >
            {option.label}
          </button>
        );
      })}
    </div>
  );
}
