// Configuration, project set-up and agent CLI commands.
import { invokeCommand } from "../invoke";

export const readConfig = () => invokeCommand("read_config");
/** `loaded` is the configuration the change was made on: the back end then stores only what differs. */
export const writeConfig = (config: unknown, loaded?: unknown) =>
  invokeCommand("write_config", loaded === undefined ? { config } : { config, loaded });
export const resetConfig = () => invokeCommand("reset_config");
export const getPermissionTierRules = () => invokeCommand("get_permission_tier_rules");
export const clearCache = () => invokeCommand("clear_cache");
export const removeKorvaneDir = (confirmName: string) => invokeCommand("remove_korvane_dir", { confirmName });
export const startProjectSetup = () => invokeCommand("start_project_setup");
export const startProfileExtraction = () => invokeCommand("start_profile_extraction");
export const getProfileExtractionStatus = () => invokeCommand("get_profile_extraction_status");
export const startDesignExtraction = () => invokeCommand("start_design_extraction");
export const getExtractionStatus = () => invokeCommand("get_extraction_status");
export const getOpsRulesExtractionStatus = () => invokeCommand("get_ops_rules_extraction_status");
export const getSetupSummary = () => invokeCommand("get_setup_summary");
export const suggestStarterTasks = () => invokeCommand("suggest_starter_tasks");
export const detectWorktreeAssets = () => invokeCommand("detect_worktree_assets");
export const checkClaudeInstalled = () => invokeCommand("check_claude_installed");
export const checkClaudeVersion = () => invokeCommand("check_claude_version");
export const checkClaudeAuthenticated = (projectPath: string) =>
  invokeCommand("check_claude_authenticated", { projectPath });
export const installClaudeCode = () => invokeCommand("install_claude_code");
export const updateClaudeCode = () => invokeCommand("update_claude_code");
export const openClaudeLoginInTerminal = (projectPath: string) =>
  invokeCommand("open_claude_login_in_terminal", { projectPath });
