// The product wordmark, drawn in place so it needs no separate asset.
import styles from "./Wordmark.module.css";

export function Wordmark() {
  return (
    <svg
      className={styles.wordmark}
      role="img"
      aria-label="korvane"
      viewBox="0 0 168 32"
      xmlns="http://www.w3.org/2000/svg"
    >
      <text x="0" y="24" fill="currentColor">
        korvane&gt;
      </text>
    </svg>
  );
}
