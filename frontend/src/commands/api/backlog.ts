// Backlog, agent proposal, file and design asset commands.
import { invokeCommand } from "../invoke";
import { orNull } from "./args";

export interface BacklogItemChanges {
  title?: unknown;
  itemType?: unknown;
  epic?: unknown;
  module?: unknown;
  size?: unknown;
  labels?: unknown;
  duplicateOf?: unknown;
  rawText?: unknown;
  dependsOn?: unknown;
}

const BACKLOG_EDIT_KEYS = [
  "title",
  "itemType",
  "epic",
  "module",
  "size",
  "labels",
  "duplicateOf",
  "rawText",
  "dependsOn",
] as const;

export const listBacklogItems = () => invokeCommand("list_backlog_items");
export const createBacklogItem = (rawText: string) => invokeCommand("create_backlog_item", { rawText });
/** Sends only the fields the caller names, so an edit changes only those. */
export const updateBacklogItem = (itemId: string, changes: BacklogItemChanges) => {
  const args: Record<string, unknown> = { itemId };
  for (const key of BACKLOG_EDIT_KEYS) {
    if (Object.prototype.hasOwnProperty.call(changes, key) && changes[key] !== undefined) args[key] = changes[key];
  }
  return invokeCommand("update_backlog_item", args);
};
export const deleteBacklogItem = (itemId: string) => invokeCommand("delete_backlog_item", { itemId });
export const promoteBacklogItem = (itemId: string, baseBranchOverride?: string | null) =>
  invokeCommand("promote_backlog_item", { itemId, baseBranchOverride: orNull(baseBranchOverride) });
export const regroomBacklogItem = (itemId: string) => invokeCommand("regroom_backlog_item", { itemId });
export const mcpRespondProposal = (requestId: string, provenance: unknown, items: unknown) =>
  invokeCommand("mcp_respond_proposal", { requestId, provenance, items });

export const listDirectory = (path: string) => invokeCommand("list_directory", { path });
export const pathExists = (path: string) => invokeCommand<boolean>("path_exists", { path });
export const searchFiles = (query: string) => invokeCommand("search_files", { query });
export const readFileContent = (path: string) => invokeCommand("read_file_content", { path });
export const readFileAtCommit = (path: string, commit: string) =>
  invokeCommand("read_file_at_commit", { path, commit });
export const listDesignAssets = (taskId: string) => invokeCommand("list_design_assets", { taskId });
export const readDesignAsset = (taskId: string, filename: string) =>
  invokeCommand("read_design_asset", { taskId, filename });
export const readDesignMockup = (taskId: string, filename: string) =>
  invokeCommand("read_design_mockup", { taskId, filename });
export const mcpRespondApproval = (requestId: string, approved: boolean, reason?: string | null) =>
  invokeCommand("mcp_respond_approval", { requestId, approved, reason: orNull(reason) });
