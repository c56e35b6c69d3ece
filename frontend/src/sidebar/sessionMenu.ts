// The context menu of a chat or build row: stop or resume its agent session, or remove it.
import { abortStage } from "../commands/api/stages";
import { useAppStore } from "../stores/appStore";
import { useBuildStore } from "../stores/buildStore";
import { useChatStore } from "../stores/chatStore";
import type { ContextMenuItem } from "../ui/ContextMenu";

export type SessionOwnerKind = "chat" | "build";

// A session that already ended cannot be stopped; nothing to tell the builder.
const stopSession = (sessionId: string) => void abortStage(sessionId).catch(() => {});

function ownerOf(kind: SessionOwnerKind, id: string) {
  if (kind === "chat") {
    const chats = useChatStore.getState();
    const chat = chats.chats[id];
    return (
      chat && {
        record: chat,
        title: chat.title,
        tabId: chat.chatId,
        live: chats.activeChats[id]?.sessionId,
        store: chats,
        remove: () => chats.removeChat(id),
      }
    );
  }
  const builds = useBuildStore.getState();
  const build = builds.builds[id];
  return (
    build && {
      record: build,
      title: build.title,
      tabId: build.tabId,
      live: builds.activeBuilds[id]?.sessionId,
      store: builds,
      remove: () => builds.removeBuild(id),
    }
  );
}

/** Opens or focuses the tab of a chat or build, showing its live session when it has one. */
export function openSessionOwnerTab(kind: SessionOwnerKind, id: string): void {
  const owner = ownerOf(kind, id);
  if (!owner) return;
  useAppStore
    .getState()
    .openTab({ id: owner.tabId, title: owner.title, type: kind, ...(owner.live ? { sessionId: owner.live } : {}) });
}

export function sessionMenuItems(kind: SessionOwnerKind, id: string): ContextMenuItem[] {
  const owner = ownerOf(kind, id);
  if (!owner) return [];
  const items: ContextMenuItem[] = [];
  const live = owner.live;
  if (live) items.push({ label: "Stop session", icon: "stop", onClick: () => stopSession(live) });
  else if (owner.record.lastSessionId) {
    items.push({
      label: "Resume session",
      icon: "run",
      onClick: () => {
        owner.store.requestResume(id);
        openSessionOwnerTab(kind, id);
      },
    });
  }
  items.push({
    label: kind === "chat" ? "Remove chat" : "Remove build",
    icon: "trash",
    variant: "danger",
    onClick: () => {
      if (live) stopSession(live);
      owner.remove();
      useAppStore.getState().closeTab(owner.tabId);
    },
  });
  return items;
}
