// Adding and removing a task's linked issues.
#include "store/task_store/linked_issues.h"

#include <algorithm>
#include <functional>

#include "records/front_matter/task_document.h"
#include "store/task_store/load_task.h"
#include "store/task_store/task_document_write.h"
#include "store/task_store/task_folder.h"

namespace korvane::task_store {
namespace {

using LinkChange = std::function<void(std::optional<std::vector<records::LinkedIssue>>&)>;

// Reads task.md, changes its link list and writes the document back with exactly one
// empty line between the closing delimiter and the body.
Result<records::TaskDetail> change_links(const std::filesystem::path& task_folder, const LinkChange& change) {
  // The callback runs while update_task_document holds the per-task lock, from the read to the
  // write, so the links it changes are the ones on disk. An error it returns ends the update
  // before anything is written.
  KORVANE_TRY(task_store::update_task_document(
      task_folder, [&](const Result<std::string>& text) -> Result<std::optional<std::string>> {
        // A read failure is handed to the callback as a value. Turning it into an error here means
        // a missing task.md is reported and not replaced by a fresh document.
        if (!text) return fail("Failed to read task.md: " + text.error());
        auto document = KORVANE_TRY(records::parse_task_frontmatter(*text));
        change(document.frontmatter.linked_issues);
        return records::compose_task_document(document.frontmatter, "\n\n", document.body, document.outer);
      }));
  // Loaded again from disk, because the answer also needs state.json and the statuses derived from
  // it, which the rewritten document does not hold.
  return task_store::load_task(task_folder);
}

// Both parts must match exactly, case included: id "12" in two systems is two issues, and "ABC-1"
// and "abc-1" are two ids.
bool same_issue(const records::LinkedIssue& issue, std::string_view system, std::string_view id) {
  return issue.system == system && issue.id == id;
}

}  // namespace

Result<records::TaskDetail> add_linked_issue(const std::filesystem::path& task_folder,
                                             const records::LinkedIssue& issue) {
  // The lambda holds `issue` by reference. That is sound because change_links calls it before
  // returning and keeps no copy.
  return change_links(task_folder, [&](std::optional<std::vector<records::LinkedIssue>>& links) {
    // An absent list becomes an empty one, so the search below finds nothing and the push fills
    // it.
    if (!links) links.emplace();
    auto found = std::find_if(links->begin(), links->end(), [&](const records::LinkedIssue& link) {
      return same_issue(link, issue.system, issue.id);
    });
    if (found == links->end()) {
      links->push_back(issue);
    } else {
      // Only url and title are overwritten, since system and id already match. With links [A, B],
      // adding A with a new title gives [A, B] with A's text changed.
      found->url = issue.url;
      found->title = issue.title;
    }
  });
}

Result<records::TaskDetail> remove_linked_issue(const std::filesystem::path& task_folder, std::string_view system,
                                                std::string_view issue_id) {
  return change_links(task_folder, [&](std::optional<std::vector<records::LinkedIssue>>& links) {
    if (!links) return;
    std::erase_if(*links, [&](const records::LinkedIssue& link) { return same_issue(link, system, issue_id); });
    // An emptied list turns back into an absent one. This also covers a list that was already
    // empty before the call.
    if (links->empty()) links.reset();
  });
}

Result<records::TaskDetail> link_issue(state::AppState& state, std::string_view task_id,
                                       const records::LinkedIssue& issue) {
  // A refused id or a missing folder returns here, before task.md is read or locked.
  const auto folder = KORVANE_TRY(task_store::existing_task_folder(state, task_id));
  return add_linked_issue(folder, issue);
}

Result<records::TaskDetail> unlink_issue(state::AppState& state, std::string_view task_id, std::string_view system,
                                         std::string_view issue_id) {
  const auto folder = KORVANE_TRY(task_store::existing_task_folder(state, task_id));
  return remove_linked_issue(folder, system, issue_id);
}

}  // namespace korvane::task_store
