// What the file viewer says about a file: its language's name, its size and its extension.
import { PLAIN_TEXT } from "../markdown/languages";

const UNITS = ["B", "KB", "MB"] as const;

/** Bytes in the largest unit (up to MB, base 1024) that keeps the value at 1 or above. */
export function formatFileSize(bytes: number): string {
  if (bytes <= 0) return "0 B";
  let value = bytes;
  let unit = 0;
  while (unit < UNITS.length - 1 && value >= 1024) {
    value /= 1024;
    unit++;
  }
  return unit === 0 ? `${Math.round(value)} B` : `${value.toFixed(1)} ${UNITS[unit]}`;
}

/** The text's length in UTF-8 bytes, counted without encoding it (a long file would need a copy of its size). */
export { utf8ByteLength as utf8Length } from "../models/replayBuffers";

export function languageDisplayName(language: string): string {
  if (language === PLAIN_TEXT) return "Plain Text";
  return language.charAt(0).toUpperCase() + language.slice(1);
}

/** The part after the last dot of the file name; empty without one. */
export function fileExtension(path: string): string {
  const name = path.split(/[\\/]/).pop() ?? "";
  const dot = name.lastIndexOf(".");
  return dot < 0 ? "" : name.slice(dot + 1);
}

export const lineCountLabel = (count: number): string => `${count} ${count === 1 ? "line" : "lines"}`;
