// The content of a chat tab: its header bar, the agent's terminal and the chat's insights.
import { useCallback, useMemo, useState } from "react";
import { startChatSession } from "../commands/api/sessions";
import { useAppStore } from "../stores/appStore";
import { useChatStore } from "../stores/chatStore";
import { ChatInsightsPanel } from "./ChatInsightsPanel";
import { CreateTaskFromChatDialog } from "./CreateTaskFromChatDialog";
import { SessionPaneFrame } from "./SessionPaneFrame";
import { SESSION_TEXTS } from "./sessionTexts";
import { useSessionAgent } from "./useSessionAgent";

export function ChatPane({ chatId }: { chatId: string }) {
  const chat = useChatStore((s) => s.chats[chatId]);
  const liveSessionId = useChatStore((s) => s.activeChats[chatId]?.sessionId);
  const [creating, setCreating] = useState(false);
  const owner = useMemo(
    () => ({
      kind: "chat" as const,
      ownerId: chatId,
      record: chat,
      liveSessionId,
      recordExists: () => useChatStore.getState().chats[chatId] !== undefined,
      start: (resumeSessionId: string | null) => startChatSession(chatId, resumeSessionId),
      resolveClaudeSessionId: () => useChatStore.getState().resolveClaudeSessionId(chatId),
      clearPendingResume: () => useChatStore.getState().clearPendingResume(chatId),
      noRecordedSessionText: SESSION_TEXTS.chat.noRecordedSession,
    }),
    [chatId, chat, liveSessionId],
  );
  const agent = useSessionAgent(owner);
  const rename = useCallback(
    (title: string) => {
      useChatStore.getState().setChatTitle(chatId, title, { userRenamed: true });
      useAppStore.getState().renameTab(chatId, title);
    },
    [chatId],
  );

  const live = liveSessionId !== undefined;
  return (
    <>
      <SessionPaneFrame
        kind="chat"
        ownerId={chatId}
        title={chat?.title ?? ""}
        live={live}
        resumable={!live && Boolean(chat?.lastSessionId)}
        agent={agent}
        onRename={rename}
        side={chat ? <ChatInsightsPanel chat={chat} onCreateTask={() => setCreating(true)} /> : null}
      />
      {chat ? <CreateTaskFromChatDialog open={creating} chat={chat} onClose={() => setCreating(false)} /> : null}
    </>
  );
}
