// Where a task's run command comes from: the project configuration, which any builder sharing the
// project can change, and this machine's memory of the command its builder last confirmed.
import { readConfig, writeConfig } from "../../commands/api/config";
import { errorText } from "../../commands/errors";
import { useAppStore } from "../../stores/appStore";
import { readSetting, writeSetting } from "../../storage/localSettings";

/** What an empty run-command field shows: a hint, never a command that could pass for a detected one. */
export const RUN_COMMAND_PLACEHOLDER = "Not detected: the command that starts this project";

export const CONFIRMED_RUN_COMMANDS_KEY = "korvane:confirmedRunCommands";

type Config = Record<string, unknown>;
const isObject = (value: unknown): value is Config =>
  typeof value === "object" && value !== null && !Array.isArray(value);

/** The configured command, trimmed; an unreadable configuration counts as none. */
export async function storedRunCommand(): Promise<string> {
  try {
    const config = await readConfig();
    const repo = isObject(config) ? config.repo : null;
    return isObject(repo) && typeof repo.runCommand === "string" ? repo.runCommand.trim() : "";
  } catch {
    return "";
  }
}

export type SaveResult = { saved: true } | { saved: false; error: string };

/** Stores the command in the project configuration, adding the `repo` part when the file has none. */
export async function saveRunCommand(command: string): Promise<SaveResult> {
  try {
    const config = await readConfig();
    // Writing back anything but the configuration as read would drop the builder's other settings.
    if (!isObject(config)) return { saved: false, error: "the project configuration could not be read" };
    const repo = isObject(config.repo) ? config.repo : {};
    await writeConfig({ ...config, repo: { ...repo, runCommand: command } }, config);
    return { saved: true };
  } catch (error) {
    return { saved: false, error: errorText(error) ?? "unknown error" };
  }
}

// Kept per project: two projects open on one machine each have their own command.
const projectKey = () => useAppStore.getState().projectPath ?? "";

function confirmedCommands(): Record<string, string> {
  const stored = readSetting(CONFIRMED_RUN_COMMANDS_KEY);
  if (stored === null) return {};
  try {
    const parsed: unknown = JSON.parse(stored);
    if (!isObject(parsed)) return {};
    return Object.fromEntries(
      Object.entries(parsed).filter((entry): entry is [string, string] => typeof entry[1] === "string"),
    );
  } catch {
    return {};
  }
}

export const confirmedRunCommand = (): string | null => confirmedCommands()[projectKey()] ?? null;

export function rememberConfirmedRunCommand(command: string): void {
  writeSetting(CONFIRMED_RUN_COMMANDS_KEY, JSON.stringify({ ...confirmedCommands(), [projectKey()]: command }));
}
