// A shortcut's display keys as one key cap per modifier sign and per run of other characters.
import { keyCaps } from "./shortcuts";

export function KeyCaps({
  display,
  mac,
  className,
  capClassName,
}: {
  display: string;
  mac: boolean;
  className?: string;
  capClassName?: string;
}) {
  return (
    <span className={className}>
      {keyCaps(display, mac).map((cap, index) => (
        <kbd key={index} className={capClassName}>
          {cap}
        </kbd>
      ))}
    </span>
  );
}
