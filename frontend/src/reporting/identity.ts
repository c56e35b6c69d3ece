// Identity records as the reporting channels see them.

export interface IdentityRecord {
  source: string;
  login?: string | null;
  [key: string]: unknown;
}

/** "<source>:<login>", or null for device ids and missing logins. */
export function identityDistinctId(identity: IdentityRecord | null | undefined): string | null {
  if (!identity || identity.source === "device-id") return null;
  if (typeof identity.login !== "string" || identity.login === "") return null;
  return `${identity.source}:${identity.login}`;
}

/** True when the error, or its message, says the terminal session has already gone. */
export function isSessionNotFound(error: unknown): boolean {
  if (typeof error === "string") return error.includes("Session not found");
  if (typeof error === "object" && error !== null) {
    const message = (error as { message?: unknown }).message;
    return typeof message === "string" && message.includes("Session not found");
  }
  return false;
}
