// One grooming agent's launch for the scheduler.
#include "pipeline/backlog_grooming/grooming_launch.h"

#include <optional>
#include <system_error>
#include <vector>

#include "agents/docs/agent_model.h"
#include "agents/docs/builtin_agent_documents.h"
#include "agents/monitors/watched_launch.h"
#include "agents/sessions/session_limits.h"
#include "pipeline/backlog/backlog_item_update.h"
#include "pipeline/backlog/backlog_store.h"
#include "pipeline/backlog_grooming/groomer_monitor.h"
#include "pipeline/backlog_grooming/grooming_notices.h"
#include "base/time_text.h"
#include "pipeline/chat_launch/agent_start_gate.h"
#include "pipeline/chat_launch/session_texts.h"
#include "agents/pty/pty_session.h"
#include "store/state/state.h"

namespace korvane::backlog_grooming {
namespace {

namespace fs = std::filesystem;

// Nothing will ever launch for an id that names no item file (deleted while
// queued, or not an item id at all).
bool item_is_gone(const fs::path& folder, const std::string& item_id) {
  // Checked before the id becomes part of a path. Such an id counts as gone, which gets it dropped
  // rather than retried forever.
  if (!backlog::validate_backlog_item_id(item_id)) return true;
  std::error_code error;
  // Only a definite "not found" counts. Another failure, such as a denied folder, yields a
  // different file type, so the id is kept for a retry. The link itself is looked at, so a
  // dangling one still counts as present.
  return fs::symlink_status(folder / (item_id + ".md"), error).type() == fs::file_type::not_found;
}

Result<backlog::BacklogItem> mark_running(const fs::path& folder, const std::string& item_id) {
  return backlog::update_backlog_item(folder, item_id, [](backlog::BacklogItem& item) {
    item.grooming_status = "running";
    // Clears the text of an earlier failed attempt, which would otherwise sit beside the status
    // "running".
    item.grooming_error.reset();
    backlog::append_grooming_event(
        item, backlog::GroomingEvent{"grooming_started", now_iso8601(), std::nullopt, std::nullopt});
  });
}

// After a failed spawn: the item waits again, as it did before the launch.
void put_back_pending(const platform::AppHandlePtr& app, state::AppState& state, const fs::path& folder,
                      const std::string& item_id) {
  // Only status and error go back; the "grooming_started" event stays, so an item that starts on
  // its third launch has gained three of them.
  auto reset = backlog::update_backlog_item(folder, item_id, [](backlog::BacklogItem& item) {
    item.grooming_status = "pending";
    item.grooming_error.reset();
  });
  // When this write fails the item still says "running" on disk; resume_backlog_grooming can later
  // find it as an orphan and queue it again.
  if (!reset) grooming_line("[backlog groomer] also failed to mark " + item_id + " pending: " + reset.error());
  announce_item_written(app, state, item_id);
}

Result<void> check_groomer_slot(state::AppState& state) {
  const std::uint32_t cap = agent_sessions::max_concurrent_sessions(state);
  const std::size_t live = KORVANE_TRY(chat_launch::live_session_count(state));
  // The count is of live sessions, apart from the queue's own running_count. With a cap of 5, four
  // live sessions let the groomer start and five refuse it with "(5/5)".
  if (live >= cap) {
    return fail("All agent slots busy (" + std::to_string(live) + "/" + std::to_string(cap) +
                "). Capture saved; grooming queued.");
  }
  return {};
}

// The session keeps the item's claim until its program has ended.
void hold_claim_on_session(state::AppState& state, const std::string& session_id, const state::AgentClaim& claim) {
  auto manager = state.pty_manager.lock();
  if (manager.poisoned()) return;
  // The callable does nothing when run; it exists to own a copy of the claim. The caller's copy
  // goes away when start_grooming_agent returns, so this one carries the claim on for the
  // session's life.
  if (auto session = manager->get_session(session_id)) (*session)->hold_until_ended([held = claim] { (void)held; });
}

Result<std::string> spawn_groomer(const platform::AppHandlePtr& app, state::AppState& state, const fs::path& folder,
                                  const std::string& item_id, const state::AgentClaim& claim) {
  // Everything that can refuse the launch without a process is tried first, so these failures
  // leave no session behind to stop.
  const fs::path root = KORVANE_TRY(state.current_repo_path());
  KORVANE_TRY(check_groomer_slot(state));
  const auto document = agent_docs::builtin_agent_document(kGroomerRole);
  if (!document) return fail(agent_docs::missing_agent_document_message(kGroomerRole));
  const pty::StageSpawnParams params = groomer_spawn_params(state, root, item_id, *document);
  // A session the terminal manager will not take is killed by the launch and
  // comes back as its error, which puts the item back to wait like any other.
  return agent_monitors::launch_watched_agent(app, state, params, [&](const std::string& session_id) {
    // The claim is tied to the session before the monitor starts watching it.
    hold_claim_on_session(state, session_id, claim);
    return start_groomer_monitor(app, GroomerWatch{session_id, item_id, folder});
  });
}

}  // namespace

std::string grooming_user_prompt(std::string_view item_id) {
  const std::string id(item_id);
  // The paste itself is not in the prompt, only the id, given again as the `grooming_id` argument
  // the agent has to pass. An agent that ends without settling the item has it marked failed by
  // the monitor.
  return "Groom backlog item `" + id +
         "`.\n\n## Load Your Working Context First\n\nThe raw paste from the builder and the project facts for this "
         "item are delivered through a tool call. Before grooming, call the `korvane_get_backlog_context` tool with "
         "`grooming_id=\"" +
         id + "\"` and read the result in full.\n\n" + std::string(chat_launch::kDirectContextCallRule) +
         "\n\nFollow the instructions in your system prompt: discover existing taxonomy via "
         "korvane_list_backlog_candidates, then call korvane_update_backlog_item once with the cleaned fields, then "
         "korvane_complete_grooming once. Apart from korvane_get_backlog_context, do not call any other tools.";
}

state::AgentClaimKey groomer_claim_key(const fs::path& backlog_folder, std::string_view item_id) {
  // The full file path is in the key, so equal ids in two projects don't block each other.
  // resume_backlog_grooming asks about other windows with this same key.
  return {backlog_folder / (std::string(item_id) + ".md"), "groomer"};
}

// groomer_live_here finds a running agent by comparing this text with the session's task_id, so
// both must come from here; otherwise a live agent's item could be taken for an orphan.
std::string groomer_owner_key(std::string_view item_id) { return "backlog-groomer-" + std::string(item_id); }

pty::StageSpawnParams groomer_spawn_params(state::AppState& state, const fs::path& root, std::string_view item_id,
                                           std::string_view groomer_document) {
  const auto model = agent_docs::extract_agent_model(kGroomerRole);
  pty::StageSpawnParams params;
  params.cwd = root;
  params.task_id = groomer_owner_key(item_id);
  params.stage = std::string(kGroomerRole);
  params.prompt = grooming_user_prompt(item_id);
  params.system_prompt = std::string(groomer_document);
  // This mode skips permission prompts, so the denied tools set below are what keep shell, file
  // and web access away. Change the two together.
  params.permission_mode = "bypassPermissions";
  params.max_turns = kGroomerMaxTurns;
  params.mcp_binding =
      chat_launch::mcp_binding_when_serving(state, std::string(kGroomerRole), std::string(kGroomerRole));
  // Without a binding there is nothing to attach the id to, and the launch parameters go out
  // without one.
  if (params.mcp_binding) params.mcp_binding->item_id = std::string(item_id);
  params.disallowed_tools = std::vector<std::string>(kGroomerDeniedTools.begin(), kGroomerDeniedTools.end());
  params.print_mode = true;
  // Each default stands alone: a document naming a model but no effort keeps its model and gets
  // "medium".
  params.model = model.model.value_or("sonnet");
  params.effort = model.effort.value_or("medium");
  params.exclude_dynamic_sections = true;
  return params;
}

GroomingLaunch start_grooming_agent(const platform::AppHandlePtr& app, state::AppState& state,
                                    const std::string& item_id) {
  auto folder = backlog::backlog_dir(state);
  if (!folder) {
    grooming_line("[backlog groomer] resolve_dir failed: " + folder.error());
    return GroomingLaunch::retry_later;
  }
  // Claimed before the item is touched, so two windows can't both mark it and spawn an agent.
  auto claimed = state::claim_agent(groomer_claim_key(*folder, item_id));
  if (!claimed) {
    grooming_line("[backlog groomer] could not claim " + item_id + ": " + claimed.error());
    return GroomingLaunch::retry_later;
  }
  // The outer result says whether claiming worked, the inner value whether the claim was won.
  // Losing it drops the id from this window's queue, and run_backlog_groomer moves on to the next
  // item.
  if (!*claimed) {
    grooming_line("[backlog groomer] " + item_id + " is groomed in another korvane window; left to it");
    return GroomingLaunch::dropped;
  }
  if (auto running = mark_running(*folder, item_id); !running) {
    grooming_line("[backlog groomer] could not mark " + item_id + " running: " + running.error());
    // An item deleted while queued is dropped and the queue goes on; one that exists but can't be
    // written returns to the front, and the queue stops there until its next push.
    return item_is_gone(*folder, item_id) ? GroomingLaunch::dropped : GroomingLaunch::retry_later;
  }
  announce_item_written(app, state, item_id);

  auto spawned = spawn_groomer(app, state, *folder, item_id, **claimed);
  if (spawned) return GroomingLaunch::started;
  grooming_line("[backlog groomer] spawn failed for " + item_id + ": " + spawned.error());
  // `claimed` is still held here, so no other window can take the item before it is "pending"
  // again.
  put_back_pending(app, state, *folder, item_id);
  return GroomingLaunch::retry_later;
}

}  // namespace korvane::backlog_grooming
