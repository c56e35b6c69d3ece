// Mounts the review wizard while the entry store has it open, one instance per plan.
import { useReviewEntryStore } from "../../stores/reviewEntryStore";
import { ReviewWizard } from "./ReviewWizard";

export function ReviewWizardHost() {
  const mode = useReviewEntryStore((state) => state.wizardMode);
  const plan = useReviewEntryStore((state) => state.plan);
  if (mode === "closed") return null;
  const store = useReviewEntryStore.getState;
  const cancel = mode === "plan" ? () => store().cancelWizardToPanel() : () => store().closeWizard();
  return (
    <ReviewWizard
      key={mode === "plan" ? `plan:${plan?.planId ?? ""}` : "manual"}
      mode={mode}
      plan={mode === "plan" ? plan : null}
      onCancel={cancel}
    />
  );
}
