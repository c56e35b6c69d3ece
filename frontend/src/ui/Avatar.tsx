// A builder's picture, or their initials when there is none.
import styles from "./Avatar.module.css";

export interface AvatarProps {
  displayName: string;
  avatarUrl?: string | null;
  size?: "sm" | "md";
  title?: string;
  onError?: () => void;
}

/** "?" for a blank name; first letters of the first two words; else the first two characters. */
export function initials(displayName: string): string {
  const words = displayName.trim().split(/\s+/).filter(Boolean);
  if (words.length === 0) return "?";
  if (words.length >= 2) return (Array.from(words[0])[0] + Array.from(words[1])[0]).toUpperCase();
  return Array.from(words[0]).slice(0, 2).join("").toUpperCase();
}

export function Avatar({ displayName, avatarUrl, size = "sm", title, onError }: AvatarProps) {
  if (avatarUrl) {
    return (
      <img
        className={styles.avatar}
        data-size={size}
        src={avatarUrl}
        loading="lazy"
        alt=""
        aria-label={displayName}
        title={title ?? displayName}
        onError={onError}
      />
    );
  }
  return (
    <span className={styles.avatar} data-size={size} role="img" aria-label={displayName} title={title ?? displayName}>
      {initials(displayName)}
    </span>
  );
}
