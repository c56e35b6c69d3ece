// A labelled group of radio buttons, each with its own description.
import styles from "./settings.module.css";

export interface RadioOption<T extends string> {
  value: T;
  label: string;
  description: string;
}

export interface RadioOptionsProps<T extends string> {
  name: string;
  label: string;
  options: readonly RadioOption<T>[];
  value: T;
  disabled: boolean;
  describedBy?: string;
  onChange: (value: T) => void;
}

export function RadioOptions<T extends string>({
  name,
  label,
  options,
  value,
  disabled,
  describedBy,
  onChange,
}: RadioOptionsProps<T>) {
  return (
    <div
      role="radiogroup"
      aria-label={label}
      aria-describedby={describedBy}
      aria-disabled={disabled || undefined}
      className={styles.options}
    >
      {options.map((option) => {
        const id = `${name}-${option.value}`;
        return (
          <div key={option.value} className={styles.option} data-disabled={disabled ? "true" : undefined}>
            <input
              id={id}
              type="radio"
              name={name}
              value={option.value}
              checked={option.value === value}
              disabled={disabled}
              aria-describedby={`${id}-text`}
              onChange={() => onChange(option.value)}
            />
            <label htmlFor={id} className={styles.optionLabel}>
              {option.label}
            </label>
            <p id={`${id}-text`} className={styles.optionText}>
              {option.description}
            </p>
          </div>
        );
      })}
    </div>
  );
}
