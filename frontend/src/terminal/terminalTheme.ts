// The agent terminals' look: the embedded monospace face first and the dark palette.
import type { ITerminalOptions } from "@xterm/xterm";

export const TERMINAL_FONT_FAMILY =
  "'JetBrains Mono Variable', 'JetBrains Mono', 'SF Mono', Menlo, Consolas, monospace";

export const TERMINAL_THEME = {
  background: "#0C0C0F",
  foreground: "#FAFAF9",
  cursor: "#FAFAF9",
  cursorAccent: "#0C0C0F",
  selectionBackground: "rgba(251, 191, 36, 0.25)",
  selectionForeground: "#FAFAF9",
  black: "#0C0C0F",
  brightBlack: "#44403C",
  red: "#C9A09A",
  brightRed: "#C9A09A",
  green: "#FBBF24",
  brightGreen: "#FBBF24",
  yellow: "#B8975A",
  brightYellow: "#FCD34D",
  blue: "#A0B4C4",
  brightBlue: "#A0B4C4",
  magenta: "#8B5CF6",
  brightMagenta: "#8B5CF6",
  cyan: "#06B6D4",
  brightCyan: "#06B6D4",
  white: "#E7E5E4",
  brightWhite: "#FAFAF9",
};

export const TERMINAL_OPTIONS: ITerminalOptions = {
  allowProposedApi: true,
  fontFamily: TERMINAL_FONT_FAMILY,
  fontSize: 13,
  lineHeight: 1.2,
  scrollback: 10_000,
  cursorBlink: false,
  cursorStyle: "bar",
  cursorInactiveStyle: "bar",
  theme: TERMINAL_THEME,
};
