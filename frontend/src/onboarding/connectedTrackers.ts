// The issue trackers a project is connected to, read from the names of its configured MCP servers.

export interface Tracker {
  id: "linear" | "github" | "jira" | "sentry" | "gitlab";
  label: string;
  colour: string;
}

const TRACKERS: ReadonlyArray<Tracker & { pattern: RegExp }> = [
  { id: "linear", label: "Linear", colour: "#5E6AD2", pattern: /linear/i },
  { id: "github", label: "GitHub Issues", colour: "#A0B4C4", pattern: /github/i },
  { id: "jira", label: "Jira", colour: "#2684FF", pattern: /jira|atlassian/i },
  { id: "sentry", label: "Sentry", colour: "#C9A09A", pattern: /sentry/i },
  { id: "gitlab", label: "GitLab", colour: "#FC6D26", pattern: /gitlab/i },
];

/** The trackers any server name matches, in the fixed tracker order; anything not a list of names counts as none. */
export function connectedTrackers(mcpServers: unknown): Tracker[] {
  const names = Array.isArray(mcpServers) ? mcpServers.filter((name): name is string => typeof name === "string") : [];
  return TRACKERS.filter((tracker) => names.some((name) => tracker.pattern.test(name))).map(
    ({ id, label, colour }) => ({ id, label, colour }),
  );
}

/** "<n> tracker" or "<n> trackers". */
export const trackerCountText = (count: number): string => `${count} ${count === 1 ? "tracker" : "trackers"}`;
