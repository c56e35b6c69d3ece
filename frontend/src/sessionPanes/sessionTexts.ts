// The words and icon that set a chat's header and messages apart from a build's.
import type { IconName } from "../ui/Icon";

export type SessionKind = "chat" | "build";

export interface SessionTexts {
  icon: IconName;
  renameField: string;
  saveName: string;
  /** Followed by the title in straight double quotes. */
  renameCurrent: string;
  stop: string;
  resume: string;
  noRecordedSession: string;
}

export const SESSION_TEXTS: Record<SessionKind, SessionTexts> = {
  chat: {
    icon: "chat",
    renameField: "Rename chat",
    saveName: "Save chat name",
    renameCurrent: "Rename chat — current name ",
    stop: "Stop chat session",
    resume: "Resume chat session",
    noRecordedSession: "No prior Claude Code session id recorded — cannot resume. Start a new chat.",
  },
  build: {
    icon: "run",
    renameField: "Rename build",
    saveName: "Save build name",
    renameCurrent: "Rename build — current name ",
    stop: "Stop build session",
    resume: "Resume build session",
    noRecordedSession: "No prior Claude Code session id recorded — cannot resume. Start a new build.",
  },
};
