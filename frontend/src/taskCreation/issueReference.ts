// Reading an issue of an outside tracker from what the builder pasted: a web link of
// Linear, GitHub, Jira or GitLab, or a bare Linear key.

export type IssueSystem = "linear" | "github-issues" | "jira" | "gitlab-issues";

export interface IssueReference {
  system: IssueSystem;
  id: string;
  url: string | null;
}

export const ISSUE_SYSTEM_NAMES: Record<IssueSystem, string> = {
  linear: "Linear",
  "github-issues": "GitHub",
  jira: "JIRA",
  "gitlab-issues": "GitLab",
};

const LINEAR_HOST = "linear.app";
const GITHUB_HOSTS = new Set(["github.com", "www.github.com"]);

// A tracker's key inside a link, in any case; what follows it (a slug, a comment anchor) is ignored.
const KEY = "([a-z][a-z0-9]*-\\d+)";
const REST = "(?:/.*)?$";
const LINEAR_PATH = new RegExp(`^/[^/]+/issue/${KEY}${REST}`, "i");
const GITHUB_PATH = new RegExp(`^/[^/]+/[^/]+/issues/(\\d+)${REST}`);
const JIRA_PATH = new RegExp(`^(?:/jira)?/browse/${KEY}${REST}`, "i");
const GITLAB_PATH = new RegExp(`^/(?:[^/]+/)+-/issues/(\\d+)${REST}`);
const BARE_LINEAR_KEY = /^[A-Z]+-\d+$/;

function webUrl(text: string): URL | null {
  if (!/^https?:\/\//i.test(text)) return null;
  try {
    const url = new URL(text);
    return url.protocol === "http:" || url.protocol === "https:" ? url : null;
  } catch {
    return null;
  }
}

function fromUrl(url: URL, text: string): IssueReference | null {
  const host = url.hostname.toLowerCase();
  const path = url.pathname;
  const match = (pattern: RegExp) => pattern.exec(path)?.[1] ?? null;
  const linear = host === LINEAR_HOST ? match(LINEAR_PATH) : null;
  if (linear) return { system: "linear", id: linear.toUpperCase(), url: text };
  const github = GITHUB_HOSTS.has(host) ? match(GITHUB_PATH) : null;
  if (github) return { system: "github-issues", id: github, url: text };
  // A Jira cloud site (under atlassian.net) and a self-hosted Jira share the browse path, so
  // one rule on any host reads both.
  const jira = match(JIRA_PATH);
  if (jira) return { system: "jira", id: jira.toUpperCase(), url: text };
  const gitlab = match(GITLAB_PATH);
  if (gitlab) return { system: "gitlab-issues", id: gitlab, url: text };
  return null;
}

export function parseIssueReference(text: string): IssueReference | null {
  const trimmed = text.trim();
  if (trimmed === "") return null;
  const url = webUrl(trimmed);
  if (url) return fromUrl(url, trimmed);
  return BARE_LINEAR_KEY.test(trimmed) ? { system: "linear", id: trimmed, url: null } : null;
}
