// Project, window and application commands.
import { invokeCommand } from "../invoke";
import { orNull } from "./args";

export const getInitialPath = () => invokeCommand<string | null>("get_initial_path");
export const openProject = (path: string) => invokeCommand("open_project", { path });
export const switchProject = (path: string) => invokeCommand("switch_project", { path });
export const openInNewWindow = (path: string) => invokeCommand("open_in_new_window", { path });
export const initKorvane = (path: string) => invokeCommand("init_korvane", { path });
export const getRecentProjects = () => invokeCommand("get_recent_projects");
export const getChangelog = () => invokeCommand("get_changelog");
export const getEngineVersion = () => invokeCommand("get_engine_version");
export const getRepoHeadBranch = () => invokeCommand("get_repo_head_branch");
export const listRepoBranches = () => invokeCommand("list_repo_branches");
export const getActiveTaskDiffStats = (id: string) => invokeCommand("get_active_task_diff_stats", { id });
export const getMcpConsentStatus = () => invokeCommand("get_mcp_consent_status");
export const grantMcpConsent = () => invokeCommand("grant_mcp_consent");
export const declineMcpConsent = () => invokeCommand("decline_mcp_consent");
export const revokeMcpConsent = () => invokeCommand("revoke_mcp_consent");
export const reportFrontendErrorCommand = (p: {
  errorType: string;
  message: string;
  stack?: string | null;
  componentStack?: string | null;
}) =>
  invokeCommand("report_frontend_error", {
    errorType: p.errorType,
    message: p.message,
    stack: orNull(p.stack),
    componentStack: orNull(p.componentStack),
  });
