// The dialogs and the context menu that act on one backlog item, shared by the table, the
// sidebar section and the inspect panel: starting its scoping and deleting it.
import { useCallback, useMemo, useState, type MouseEvent, type ReactElement } from "react";
import type { BacklogItem } from "../stores/backlogStore";
import { NewTaskDialog } from "../taskCreation/NewTaskDialog";
import { ContextMenu } from "../ui/ContextMenu";
import type { Point } from "../ui/popoverPlacement";
import { DeleteBacklogItemDialog } from "./DeleteBacklogItemDialog";
import { itemMenuItems, type ItemMenuHandlers } from "./itemActions";

type OpenDialog = { kind: "scope" | "delete"; item: BacklogItem } | null;

export interface ItemDialogs extends ItemMenuHandlers {
  openMenu: (item: BacklogItem, event: MouseEvent) => void;
  /** The open dialog or menu, to render once. */
  element: ReactElement;
}

export function useItemDialogs(): ItemDialogs {
  const [dialog, setDialog] = useState<OpenDialog>(null);
  const [menu, setMenu] = useState<{ item: BacklogItem; position: Point } | null>(null);
  const close = useCallback(() => setDialog(null), []);
  const handlers = useMemo<ItemMenuHandlers>(
    () => ({
      startScoping: (item) => setDialog({ kind: "scope", item }),
      confirmDelete: (item) => setDialog({ kind: "delete", item }),
    }),
    [],
  );
  const openMenu = useCallback((item: BacklogItem, event: MouseEvent) => {
    event.preventDefault();
    setMenu({ item, position: { x: event.clientX, y: event.clientY } });
  }, []);

  const element = (
    <>
      {menu ? (
        <ContextMenu
          items={itemMenuItems(menu.item, handlers)}
          position={menu.position}
          onClose={() => setMenu(null)}
        />
      ) : null}
      <NewTaskDialog
        open={dialog?.kind === "scope"}
        onClose={close}
        backlogItem={dialog?.kind === "scope" ? dialog.item : null}
      />
      <DeleteBacklogItemDialog
        open={dialog?.kind === "delete"}
        item={dialog?.kind === "delete" ? dialog.item : null}
        onClose={close}
      />
    </>
  );
  return { ...handlers, openMenu, element };
}
