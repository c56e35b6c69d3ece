// The chats of the project and which of them have a live agent session.
import { create } from "zustand";
import {
  annotateChatPromoted,
  appendChatInsight,
  createChat,
  removeChat,
  setChatSession,
  updateChatTitle,
} from "../commands/api/sessions";
import { terminalPool } from "../terminal/terminalPool";
import { latestClaudeSession, persistCall } from "./persistCall";

export const UNTITLED_CHAT = "Chat: New chat";
const TITLE_FROM_INSIGHT_MAX = 60;

export interface ChatInsight {
  id: string;
  title?: string;
  [field: string]: unknown;
}

export interface ChatRecord {
  chatId: string;
  tabId: string;
  lastSessionId: string | null;
  claudeSessionId: string | null;
  title: string;
  createdAt: string;
  insights: ChatInsight[];
  promotedTaskIds: string[];
  promotedInsightIds: string[];
  userRenamed: boolean;
  pendingResume: boolean;
}

export interface LiveSession {
  sessionId: string;
  startedAt: string;
}

interface ChatState {
  chats: Record<string, ChatRecord>;
  activeChats: Record<string, LiveSession>;
  createChat: (chatId: string, tabId: string, title: string) => void;
  /** Makes a session the live one of a known chat. */
  attachSession: (chatId: string, sessionId: string, startedAt?: string) => void;
  /** A session the back end lists as running when the window opens, likely before the chats are loaded. */
  adoptListedSession: (chatId: string, sessionId: string) => void;
  markSessionEnded: (chatId: string) => void;
  findChatBySession: (sessionId: string) => ChatRecord | undefined;
  appendInsight: (chatId: string, insight: ChatInsight) => void;
  selectInsightIds: (chatId: string) => string[];
  setChatTitle: (chatId: string, title: string, options?: { userRenamed?: boolean }) => void;
  annotatePromoted: (chatId: string, taskId: string, insightIds?: string[]) => void;
  requestResume: (chatId: string) => void;
  clearPendingResume: (chatId: string) => void;
  removeChat: (chatId: string) => void;
  reset: () => void;
  hydrateFromDisk: (records: Partial<ChatRecord>[]) => void;
  resolveClaudeSessionId: (chatId: string) => Promise<string | null>;
}

const persist = (operation: string, call: () => Promise<unknown>) => persistCall("chats", operation, call);

export function titleFromInsight(title: unknown): string | null {
  if (typeof title !== "string") return null;
  const cut = title.trim().slice(0, TITLE_FROM_INSIGHT_MAX).trimEnd();
  return cut === "" ? null : cut;
}

export const useChatStore = create<ChatState>()((set, get) => {
  const update = (chatId: string, change: Partial<ChatRecord>) => {
    const chat = get().chats[chatId];
    if (chat) set({ chats: { ...get().chats, [chatId]: { ...chat, ...change } } });
  };
  return {
    chats: {},
    activeChats: {},
    createChat: (chatId, tabId, title) => {
      if (get().chats[chatId]) return;
      const record: ChatRecord = {
        chatId,
        tabId,
        lastSessionId: null,
        claudeSessionId: null,
        title,
        createdAt: new Date().toISOString(),
        insights: [],
        promotedTaskIds: [],
        promotedInsightIds: [],
        userRenamed: false,
        pendingResume: false,
      };
      set({ chats: { ...get().chats, [chatId]: record } });
      persist("createChat", () => createChat(record));
    },
    attachSession: (chatId, sessionId, startedAt) => {
      // A chat removed while its agent started stays removed.
      if (!get().chats[chatId]) return;
      update(chatId, { lastSessionId: sessionId });
      persist("setChatSession", () => setChatSession(chatId, sessionId));
      set({
        activeChats: {
          ...get().activeChats,
          [chatId]: { sessionId, startedAt: startedAt ?? new Date().toISOString() },
        },
      });
    },
    adoptListedSession: (chatId, sessionId) => {
      if (get().chats[chatId]) get().attachSession(chatId, sessionId);
      else set({ activeChats: { ...get().activeChats, [chatId]: { sessionId, startedAt: new Date().toISOString() } } });
    },
    markSessionEnded: (chatId) => {
      if (!(chatId in get().activeChats)) return;
      const activeChats = { ...get().activeChats };
      delete activeChats[chatId];
      set({ activeChats });
    },
    findChatBySession: (sessionId) => {
      for (const [chatId, live] of Object.entries(get().activeChats))
        if (live.sessionId === sessionId) return get().chats[chatId];
      return Object.values(get().chats).find((chat) => chat.lastSessionId === sessionId);
    },
    appendInsight: (chatId, insight) => {
      const chat = get().chats[chatId];
      if (!chat) {
        console.debug(`[chats] dropped insight for unknown chat ${chatId}`);
        return;
      }
      if (chat.insights.some((known) => known.id === insight.id)) return;
      const first = chat.insights.length === 0;
      const change: Partial<ChatRecord> = { insights: [...chat.insights, insight] };
      persist("appendChatInsight", () => appendChatInsight(chatId, insight));
      const title = first && chat.title === UNTITLED_CHAT && !chat.userRenamed ? titleFromInsight(insight.title) : null;
      update(chatId, change);
      if (title) get().setChatTitle(chatId, title);
    },
    selectInsightIds: (chatId) => (get().chats[chatId]?.insights ?? []).map((insight) => insight.id),
    setChatTitle: (chatId, title, options) => {
      const chat = get().chats[chatId];
      if (!chat) return;
      const byBuilder = options?.userRenamed === true;
      if (chat.userRenamed && !byBuilder) return;
      const userRenamed = options?.userRenamed ?? chat.userRenamed;
      update(chatId, { title, userRenamed });
      persist("updateChatTitle", () => updateChatTitle(chatId, title, userRenamed));
    },
    annotatePromoted: (chatId, taskId, insightIds) => {
      const chat = get().chats[chatId];
      if (!chat) return;
      const ids = insightIds ?? [];
      const promotedTaskIds = chat.promotedTaskIds.includes(taskId)
        ? chat.promotedTaskIds
        : [...chat.promotedTaskIds, taskId];
      const promotedInsightIds = [...new Set([...chat.promotedInsightIds, ...ids])];
      if (promotedTaskIds === chat.promotedTaskIds && promotedInsightIds.length === chat.promotedInsightIds.length)
        return;
      update(chatId, { promotedTaskIds, promotedInsightIds });
      persist("annotateChatPromoted", () => annotateChatPromoted(chatId, taskId, ids));
    },
    requestResume: (chatId) => update(chatId, { pendingResume: true }),
    clearPendingResume: (chatId) => update(chatId, { pendingResume: false }),
    removeChat: (chatId) => {
      const chats = { ...get().chats };
      const activeChats = { ...get().activeChats };
      delete chats[chatId];
      delete activeChats[chatId];
      set({ chats, activeChats });
      terminalPool.destroy(chatId);
      persist("removeChat", () => removeChat(chatId));
    },
    reset: () => set({ chats: {}, activeChats: {} }),
    hydrateFromDisk: (records) => {
      const chats: Record<string, ChatRecord> = {};
      for (const record of records) {
        if (!record || typeof record.chatId !== "string") continue;
        chats[record.chatId] = {
          tabId: record.chatId,
          lastSessionId: null,
          claudeSessionId: null,
          title: UNTITLED_CHAT,
          createdAt: new Date().toISOString(),
          userRenamed: false,
          ...record,
          chatId: record.chatId,
          insights: record.insights ?? [],
          promotedTaskIds: record.promotedTaskIds ?? [],
          promotedInsightIds: record.promotedInsightIds ?? [],
          pendingResume: false,
        };
      }
      set({ chats });
    },
    resolveClaudeSessionId: (chatId) =>
      latestClaudeSession("chats", "chat", chatId, get().chats[chatId]?.claudeSessionId ?? null),
  };
});
