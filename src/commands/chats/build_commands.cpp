// The build commands: each decodes its arguments in order, takes the open
// project's folder and hands the change to the build record store.
// remove_build checks its id before the project is looked up.
#include <optional>
#include <string>
#include <vector>

#include "agents/pty/run_history_file.h"
#include "pipeline/chats/build_store.h"
#include "commands/chats/chat_commands.h"
#include "store/state/state.h"

namespace korvane::commands {
namespace {

namespace fs = std::filesystem;

// Lists, creates, changes and removes the build records of the open project. A handler stops at
// its first error, so the store is called only with decoded arguments and a known project folder.
// Listing returns the records as JSON, while the changing handlers pass the store's result through
// null_answer_of. Nothing is dispatched from here: the table is handed out at the end, and the
// chat dispatcher searches it after its own.
Result<std::string> list_builds(const AreaCall& call) {
  const fs::path root = KORVANE_TRY(call.state.current_repo_path());
  return codec::to_compact(KORVANE_TRY(chats::list_builds(root)));
}

Result<std::string> create_build(const AreaCall& call) {
  const auto record = KORVANE_TRY(call.arg<chats::BuildRecord>("record"));
  const fs::path root = KORVANE_TRY(call.state.current_repo_path());
  return null_answer_of(chats::create_build(call.state, root, record));
}

Result<std::string> remove_build(const AreaCall& call) {
  const auto build_id = KORVANE_TRY(call.arg<std::string>("buildId"));
  // Checked first, so a malformed id is refused even when no project is open. The other handlers
  // pass the id to the store without a check of their own.
  KORVANE_TRY(chats::validate_build_id(build_id));
  const fs::path root = KORVANE_TRY(call.state.current_repo_path());
  // The result is kept instead of returned at once because the next step depends on it. A build
  // that could not be removed keeps its printed histories.
  auto removed = chats::remove_build(call.state, root, build_id);
  // What its agents printed goes with the build, found by the ledger's rows of it.
  if (removed) pty::remove_owner_kept_histories(root, build_id);
  return null_answer_of(removed);
}

Result<std::string> set_build_status(const AreaCall& call) {
  const auto build_id = KORVANE_TRY(call.arg<std::string>("buildId"));
  // Passed on as plain text; this handler does not restrict which statuses are accepted.
  auto status = KORVANE_TRY(call.arg<std::string>("status"));
  const fs::path root = KORVANE_TRY(call.state.current_repo_path());
  return null_answer_of(chats::set_build_status(call.state, root, build_id, std::move(status)));
}

Result<std::string> set_build_session(const AreaCall& call) {
  const auto build_id = KORVANE_TRY(call.arg<std::string>("buildId"));
  // An optional, so a call can hand the store no session at all; the empty value is passed on as
  // it is.
  auto session_id = KORVANE_TRY(call.arg<std::optional<std::string>>("sessionId"));
  const fs::path root = KORVANE_TRY(call.state.current_repo_path());
  return null_answer_of(chats::set_build_session(call.state, root, build_id, std::move(session_id)));
}

Result<std::string> set_build_worktree(const AreaCall& call) {
  const auto build_id = KORVANE_TRY(call.arg<std::string>("buildId"));
  // Like the session id, an empty worktree id reaches the store and is not refused here.
  auto worktree_id = KORVANE_TRY(call.arg<std::optional<std::string>>("worktreeId"));
  const fs::path root = KORVANE_TRY(call.state.current_repo_path());
  return null_answer_of(chats::set_build_worktree(call.state, root, build_id, std::move(worktree_id)));
}

Result<std::string> update_build_title(const AreaCall& call) {
  const auto build_id = KORVANE_TRY(call.arg<std::string>("buildId"));
  auto title = KORVANE_TRY(call.arg<std::string>("title"));
  // Goes to the store with the title, so one call carries both the new name and whether the user
  // chose it.
  const bool user_renamed = KORVANE_TRY(call.arg<bool>("userRenamed"));
  const fs::path root = KORVANE_TRY(call.state.current_repo_path());
  return null_answer_of(chats::update_build_title(call.state, root, build_id, std::move(title), user_renamed));
}

Result<std::string> add_build_files_modified(const AreaCall& call) {
  const auto build_id = KORVANE_TRY(call.arg<std::string>("buildId"));
  // The list is handed over as received, with no sorting or removal of duplicates on this side.
  const auto files = KORVANE_TRY(call.arg<std::vector<std::string>>("files"));
  const fs::path root = KORVANE_TRY(call.state.current_repo_path());
  return null_answer_of(chats::add_build_files_modified(call.state, root, build_id, files));
}

constexpr AreaCommand kBuildCommands[] = {
    {"list_builds", list_builds},
    {"create_build", create_build},
    {"remove_build", remove_build},
    {"set_build_status", set_build_status},
    {"set_build_session", set_build_session},
    {"set_build_worktree", set_build_worktree},
    {"update_build_title", update_build_title},
    {"add_build_files_modified", add_build_files_modified},
};

}  // namespace

// The span points into a constexpr array of static storage, so it stays valid for the whole run.
std::span<const AreaCommand> build_command_table() { return kBuildCommands; }

}  // namespace korvane::commands
