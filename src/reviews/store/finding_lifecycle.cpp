// The transition table of findings, the moves through it, and the queries.
#include "reviews/store/finding_lifecycle.h"

#include <algorithm>
#include <functional>
#include <initializer_list>

#include "base/time_text.h"
#include "base/utf8.h"
#include "reviews/store/review_store.h"

namespace korvane::reviews {
namespace {

using Status = records::FindingStatus;

// Moves findings between statuses through one fixed table and answers filtered lists of them. A
// move runs under the store's lock: find the finding, ask the table, ask whether a reason is
// needed, then change status and history together and save the list. The queries share one filter
// and differ in their status test. The test for suppressed statuses serves both the reason rule
// and the suppressed query, so a change to it alters both.
std::string finding_move_text(Status from, Status to) {
  return std::string(records::finding_status_label(from)) + " -> " + std::string(records::finding_status_label(to));
}

bool finding_is_suppressed(Status status) { return status == Status::dismissed || status == Status::wont_fix; }

std::string finding_prefix_form(std::string_view prefix) {
  std::string normalised(trim_white_space(prefix));
  std::replace(normalised.begin(), normalised.end(), '\\', '/');
  return normalised;
}

Result<std::vector<records::Finding>> finding_filter(const std::filesystem::path& root,
                                                     const std::function<bool(Status)>& status_kept,
                                                     const std::optional<std::string>& lens,
                                                     const std::optional<std::string>& path_prefix) {
  const std::optional<std::string> prefix =
      path_prefix ? std::optional<std::string>(finding_prefix_form(*path_prefix)) : std::nullopt;
  std::vector<records::Finding> findings = KORVANE_TRY(load_findings(root));
  std::erase_if(findings, [&](const records::Finding& finding) {
    if (!status_kept(finding.status)) return true;
    if (lens && finding.lens != *lens) return true;
    // Compares text, not folders: "src/ui" also keeps "src/uikit/a.cpp", while "src/ui/" stays
    // within the folder.
    return prefix && !finding.locator.file.starts_with(*prefix);
  });
  return findings;
}

}  // namespace

// Every status has a way back to open except open itself. Forward moves go step by step: open to
// task_created, then shipped, then verified, so open to shipped is refused.
bool finding_transition_allowed(Status from, Status to) {
  auto among = [to](std::initializer_list<Status> allowed) {
    return std::find(allowed.begin(), allowed.end(), to) != allowed.end();
  };
  switch (from) {
    case Status::open: return among({Status::dismissed, Status::wont_fix, Status::task_created});
    // These three share one rule: the finding must be reopened before it can go anywhere else, so
    // dismissed to wont_fix takes two moves.
    case Status::dismissed:
    case Status::wont_fix:
    case Status::verified: return to == Status::open;
    case Status::task_created: return among({Status::open, Status::dismissed, Status::wont_fix, Status::shipped});
    case Status::shipped: return among({Status::open, Status::verified});
  }
  // Reached by a value that matches no case above; it is refused.
  return false;
}

// Looks at the reason alone and does not ask whether the table allows the move. For example,
// task_created to dismissed and dismissed to open need one, verified to open does not.
bool finding_transition_needs_reason(Status from, Status to) {
  return finding_is_suppressed(to) || (to == Status::open && finding_is_suppressed(from));
}

Result<records::Finding> apply_finding_transition(const std::filesystem::path& root, std::string_view finding_id,
                                                  Status target, std::optional<std::string> reason,
                                                  std::optional<std::string> actor) {
  auto held = KORVANE_TRY(lock_review_files(root));
  std::vector<records::Finding> findings = KORVANE_TRY(load_findings_to_change(root));
  auto finding =
      std::find_if(findings.begin(), findings.end(), [&](const records::Finding& f) { return f.id == finding_id; });
  if (finding == findings.end()) return fail("Finding not found: " + std::string(finding_id));
  // Copied before the status is overwritten, because the history entry below still needs the old
  // value.
  const Status from = finding->status;
  if (!finding_transition_allowed(from, target))
    return fail("Invalid finding transition: " + finding_move_text(from, target));
  std::optional<std::string> kept_reason;
  if (reason && !trim_white_space(*reason).empty()) kept_reason = std::string(trim_white_space(*reason));
  // Tested on the trimmed text, so a reason of blanks counts as none. Both refusals come before
  // the first change to the finding.
  if (!kept_reason && finding_transition_needs_reason(from, target))
    return fail("A reason is required for the finding transition " + finding_move_text(from, target));
  finding->status = target;
  finding->history.push_back(
      records::StatusChange{now_iso8601(), from, target, std::move(kept_reason), std::move(actor)});
  const records::Finding moved = *finding;
  KORVANE_TRY(save_findings(root, findings));
  return moved;
}

Result<std::vector<records::Finding>> query_findings(const std::filesystem::path& root, std::optional<Status> status,
                                                     std::optional<std::string> lens,
                                                     std::optional<std::string> path_prefix) {
  // Without a status the test holds for every finding, suppressed ones included.
  return finding_filter(
      root, [&](Status s) { return !status || s == *status; }, lens, path_prefix);
}

Result<std::vector<records::Finding>> load_suppressed_findings(const std::filesystem::path& root,
                                                               std::optional<std::string> lens,
                                                               std::optional<std::string> path_prefix) {
  return finding_filter(root, finding_is_suppressed, lens, path_prefix);
}

}  // namespace korvane::reviews
