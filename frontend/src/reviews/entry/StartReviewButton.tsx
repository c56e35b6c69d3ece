// The "Start a review" control of the Reviews header, with the entry panel it opens.
import { useReviewEntryStore } from "../../stores/reviewEntryStore";
import { Button } from "../../ui/Button";
import { Icon } from "../../ui/Icon";
import { EntryPanel } from "./EntryPanel";

export function StartReviewButton() {
  const panelOpen = useReviewEntryStore((state) => state.panelOpen);
  const toggle = () => {
    const store = useReviewEntryStore.getState();
    if (store.panelOpen) store.dismissPanel();
    else store.openPanel();
  };
  return (
    <>
      <Button variant="accent" size="sm" aria-expanded={panelOpen} onClick={toggle}>
        <Icon name="add" size="sm" color="inherit" />
        Start a review
      </Button>
      {panelOpen ? <EntryPanel /> : null}
    </>
  );
}
