// The review's right-hand side: the report, or the changes themselves in the diff list,
// switched by a two-way control whose choice is kept per task.
import type { ReviewViewModel } from "../../documents/review";
import { DiffList } from "../../diff/DiffList";
import type { DiffFocusRequest } from "../../diff/focusRequest";
import { SegmentedControl } from "../../ui/SegmentedControl";
import type { JumpToChange } from "./ReportCards";
import { ReviewReport } from "./ReviewReport";
import type { ReviewSubmission } from "./reviewModel";
import styles from "./review.module.css";

export type ReviewTab = "report" | "changes";

const TABS = [
  { value: "report", label: "Report" },
  { value: "changes", label: "Changes" },
] as const;

export interface ReviewSectionsProps {
  taskId: string;
  review: ReviewViewModel;
  submission: ReviewSubmission | null;
  tab: ReviewTab;
  onTab: (tab: ReviewTab) => void;
  focusRequest: DiffFocusRequest | null;
  onJump: JumpToChange;
}

export function ReviewSections({ taskId, review, submission, tab, onTab, focusRequest, onJump }: ReviewSectionsProps) {
  return (
    <div className={styles.sections} data-testid="review-sections">
      <SegmentedControl options={TABS} value={tab} onChange={onTab} label="Review pane" />
      {tab === "changes" ? (
        <DiffList taskId={taskId} submission={submission} focusRequest={focusRequest} />
      ) : (
        <ReviewReport taskId={taskId} review={review} submission={submission} onJump={onJump} />
      )}
    </div>
  );
}
