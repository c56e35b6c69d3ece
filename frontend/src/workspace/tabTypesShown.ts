// Which tab types have a view to show. A tab of any other type has nothing behind it, so it is
// closed as soon as it appears rather than left standing as a dead view.
import {
  BACKLOG_VIEW_BUILT,
  BUILD_VIEW_BUILT,
  CHAT_VIEW_BUILT,
  MEMORY_VIEW_BUILT,
  PULL_REQUEST_QUEUE_BUILT,
  reviewsSurfaceEnabled,
  SPEED_PANEL_BUILT,
} from "../surfaces/builtSurfaces";
import type { TabType } from "../stores/appStore";

const VIEW_BUILT: Record<TabType, boolean> = {
  task: true,
  file: true,
  changelog: true,
  chat: CHAT_VIEW_BUILT,
  build: BUILD_VIEW_BUILT,
  backlog: BACKLOG_VIEW_BUILT,
  "pull-requests": PULL_REQUEST_QUEUE_BUILT,
  speed: SPEED_PANEL_BUILT,
  memory: MEMORY_VIEW_BUILT,
  reviews: reviewsSurfaceEnabled,
};

export const tabTypeShown = (type: TabType): boolean => VIEW_BUILT[type];
