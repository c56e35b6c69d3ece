// The chat commands: each decodes its arguments in order, takes the open
// project's folder and hands the change to the chat record store. remove_chat
// checks its id before the project is looked up.
#include "commands/chats/chat_commands.h"

#include <optional>
#include <string>
#include <vector>

#include "agents/pty/run_history_file.h"
#include "pipeline/chats/chat_store.h"
#include "store/state/state.h"

namespace korvane::commands {
namespace {

namespace fs = std::filesystem;

// Lists, creates, changes and removes the chat records of the open project, and routes both chat
// and build commands. A request's name is looked up in the table below, and the handler found
// there decodes, finds the project folder and calls the store, stopping at the first error.
// Changing handlers answer through null_answer_of; only the listing returns data. No state is kept
// between calls.
Result<std::string> list_chats(const AreaCall& call) {
  const fs::path root = KORVANE_TRY(call.state.current_repo_path());
  return codec::to_compact(KORVANE_TRY(chats::list_chats(root)));
}

Result<std::string> create_chat(const AreaCall& call) {
  const auto record = KORVANE_TRY(call.arg<chats::ChatRecord>("record"));
  const fs::path root = KORVANE_TRY(call.state.current_repo_path());
  return null_answer_of(chats::create_chat(call.state, root, record));
}

Result<std::string> remove_chat(const AreaCall& call) {
  const auto chat_id = KORVANE_TRY(call.arg<std::string>("chatId"));
  // Comes before the project lookup, so a malformed id is reported as such even with no project
  // open.
  KORVANE_TRY(chats::validate_chat_id(chat_id));
  const fs::path root = KORVANE_TRY(call.state.current_repo_path());
  // The record goes first and its histories only after that succeeded, so a failed removal loses
  // no printed output. The same result then becomes the answer.
  auto removed = chats::remove_chat(call.state, root, chat_id);
  // What its agents printed goes with the chat, found by the ledger's rows of it.
  if (removed) pty::remove_owner_kept_histories(root, chat_id);
  return null_answer_of(removed);
}

Result<std::string> set_chat_session(const AreaCall& call) {
  const auto chat_id = KORVANE_TRY(call.arg<std::string>("chatId"));
  // May be empty; the store then receives no session id, and this handler does not treat that as
  // an error.
  auto session_id = KORVANE_TRY(call.arg<std::optional<std::string>>("sessionId"));
  const fs::path root = KORVANE_TRY(call.state.current_repo_path());
  return null_answer_of(chats::set_chat_session(call.state, root, chat_id, std::move(session_id)));
}

Result<std::string> update_chat_title(const AreaCall& call) {
  const auto chat_id = KORVANE_TRY(call.arg<std::string>("chatId"));
  auto title = KORVANE_TRY(call.arg<std::string>("title"));
  // Tells the store whether the title came from the user; what follows from that is decided there.
  const bool user_renamed = KORVANE_TRY(call.arg<bool>("userRenamed"));
  const fs::path root = KORVANE_TRY(call.state.current_repo_path());
  return null_answer_of(chats::update_chat_title(call.state, root, chat_id, std::move(title), user_renamed));
}

Result<std::string> append_chat_insight(const AreaCall& call) {
  const auto chat_id = KORVANE_TRY(call.arg<std::string>("chatId"));
  // Decoded as a whole ChatInsight, so an insight that does not decode stops the command before
  // the store is called.
  auto insight = KORVANE_TRY(call.arg<chats::ChatInsight>("insight"));
  const fs::path root = KORVANE_TRY(call.state.current_repo_path());
  return null_answer_of(chats::append_chat_insight(call.state, root, chat_id, std::move(insight)));
}

Result<std::string> annotate_chat_promoted(const AreaCall& call) {
  const auto chat_id = KORVANE_TRY(call.arg<std::string>("chatId"));
  auto task_id = KORVANE_TRY(call.arg<std::string>("taskId"));
  // One task id goes with a list of insight ids, so a single call can mark several insights. An
  // empty list is not refused here.
  const auto insight_ids = KORVANE_TRY(call.arg<std::vector<std::string>>("insightIds"));
  const fs::path root = KORVANE_TRY(call.state.current_repo_path());
  return null_answer_of(chats::annotate_chat_promoted(call.state, root, chat_id, std::move(task_id), insight_ids));
}

constexpr AreaCommand kChatCommands[] = {
    {"list_chats", list_chats},
    {"create_chat", create_chat},
    {"remove_chat", remove_chat},
    {"set_chat_session", set_chat_session},
    {"update_chat_title", update_chat_title},
    {"append_chat_insight", append_chat_insight},
    {"annotate_chat_promoted", annotate_chat_promoted},
};

}  // namespace

// Lets the dispatcher treat this table and the build table alike. The array has static storage, so
// the span outlives the call.
std::span<const AreaCommand> chat_command_table() { return kChatCommands; }

bool dispatch_chat_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                           platform::InvokeReply& reply) {
  // The build table is tried only when the chat table returns false, so a name found in both would
  // go to the chat handler. False from both tells the caller that the command belongs to neither.
  return dispatch_area_table(app, request, reply, chat_command_table()) ||
         dispatch_area_table(app, request, reply, build_command_table());
}

}  // namespace korvane::commands
