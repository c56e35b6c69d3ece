// The inspect panel's actions: open the task an item was promoted to, or start its scoping and
// re-groom it (the re-groom first when grooming failed), and delete it.
import { useState } from "react";
import type { BacklogItem } from "../stores/backlogStore";
import { Button } from "../ui/Button";
import { useKeepClearOfNotices } from "../ui/toastClearance";
import { openTaskTab, regroomItem } from "./itemActions";
import type { InspectView } from "./inspectPanelModel";
import type { ItemDialogs } from "./useItemDialogs";
import styles from "./BacklogInspectPanel.module.css";

function useRegroom(itemId: string) {
  const [regrooming, setRegrooming] = useState(false);
  const regroom = async () => {
    setRegrooming(true);
    try {
      await regroomItem(itemId);
    } finally {
      setRegrooming(false);
    }
  };
  return { regrooming, regroom: () => void regroom(), label: regrooming ? "Re-grooming…" : "Re-groom" };
}

export function InspectFooter({ item, view, dialogs }: { item: BacklogItem; view: InspectView; dialogs: ItemDialogs }) {
  const { regrooming, regroom, label } = useRegroom(item.id);
  const taskId = view.promotedTaskId;
  const keepClear = useKeepClearOfNotices<HTMLElement>();
  return (
    <footer ref={keepClear} className={styles.actions}>
      {taskId ? (
        <Button onClick={() => openTaskTab(taskId)}>Open scoped task</Button>
      ) : view.footer === "grooming_failed" ? (
        <>
          <Button loading={regrooming} onClick={regroom}>
            {label}
          </Button>
          <Button variant="secondary" onClick={() => dialogs.startScoping(item)}>
            Start scoping
          </Button>
        </>
      ) : (
        <>
          <Button disabled={view.groomingInProgress} onClick={() => dialogs.startScoping(item)}>
            Start scoping
          </Button>
          {view.groomingInProgress ? null : (
            <Button variant="secondary" loading={regrooming} onClick={regroom}>
              {label}
            </Button>
          )}
        </>
      )}
      <Button variant="ghost" onClick={() => dialogs.confirmDelete(item)}>
        Delete
      </Button>
    </footer>
  );
}
