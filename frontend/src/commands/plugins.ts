// Calls to the shell's own plug-ins (dialog, shell, process, updater, window).
import { bridge, type Channel } from "../bridge/bridge";
import { invokeCommand } from "./invoke";

export interface FolderPickerOptions {
  directory: true;
  multiple: false;
  title: string;
}

/** Opens the folder picker; resolves to the chosen path or null. */
export function pickFolder(title: string): Promise<string | null> {
  const options: FolderPickerOptions = Object.freeze({ directory: true, multiple: false, title });
  return invokeCommand<string | null>("plugin:dialog|open", { options });
}

/** Opens an http(s) link in the system browser. */
export function openExternalLink(url: string): Promise<void> {
  if (!/^https?:\/\//i.test(url))
    return Promise.reject(`Refusing to open ${url}: only http and https links open outside`);
  return invokeCommand<void>("plugin:shell|open", { path: url });
}

export const restartApp = (): Promise<void> => invokeCommand<void>("plugin:process|restart");

export interface UpdateMetadata {
  rid: number;
  currentVersion: string;
  version: string;
  date?: string | null;
  body?: string | null;
  rawJson: Record<string, unknown>;
}

export type DownloadEvent =
  | { event: "Started"; data: { contentLength?: number | null } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

export const checkForUpdate = (): Promise<UpdateMetadata | null> =>
  invokeCommand<UpdateMetadata | null>("plugin:updater|check");

/** Downloads and installs an update, reporting progress as it comes. */
export async function downloadAndInstallUpdate(rid: number, onEvent: (event: DownloadEvent) => void): Promise<void> {
  const channel: Channel<DownloadEvent> = bridge().channel<DownloadEvent>();
  channel.onmessage = onEvent;
  try {
    await invokeCommand<void>("plugin:updater|download_and_install", { onEvent: channel, rid });
  } finally {
    bridge().closeChannel(channel);
  }
}

export const closeResource = (rid: number): Promise<void> => invokeCommand<void>("plugin:resources|close", { rid });

export const setWindowTitle = (value: string, label = "main"): Promise<void> =>
  invokeCommand<void>("plugin:window|set_title", { label, value });

export const isWindowFocused = (label = "main"): Promise<boolean> =>
  invokeCommand<boolean>("plugin:window|is_focused", { label });

/** Page-originated events come back to page listeners only. */
export const emitEvent = (event: string, payload?: unknown): Promise<void> =>
  invokeCommand<void>("plugin:event|emit", { event, payload: payload ?? null });
