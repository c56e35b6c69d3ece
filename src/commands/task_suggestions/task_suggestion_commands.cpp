// The sign-in check takes up to a minute, so the start runs on a shell worker,
// never on the main thread; the answer is {"sessionId": …}.
#include "commands/task_suggestions/task_suggestion_commands.h"

#include <array>
#include <string>

#include <nlohmann/json.hpp>

#include "agents/cli/signin_probe.h"
#include "pipeline/chat_launch/task_suggester.h"
#include "base/codec/json_emit.h"
#include "commands/reply/command_reply.h"
#include "store/state/state.h"

namespace korvane::commands {
namespace {

// Claims the command, moves the work to a worker and answers with the id of the started session.
// The sign-in probe is handed to the suggester as a function, so the suggester decides when to
// call it.
constexpr std::array<std::string_view, 1> kNames = {"suggest_starter_tasks"};

chat_launch::SigninVerdict probe_signin(const std::filesystem::path& project_root) {
  const auto status = agent_cli::probe_claude_signin(project_root);
  // The detailed message is preferred, with the general reason as the fallback when there is none.
  return {status.authenticated, status.detail.value_or(status.reason)};
}

}  // namespace

bool dispatch_task_suggestion_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                                      platform::InvokeReply& reply) {
  return dispatch_area_command<state::AppState>(
      app, request, reply, kNames, ArgsErrorForm::named_quoted, [&](state::AppState&, const codec::CommandArgs&) {
        // Captures copies of app and reply, since the dispatcher may have returned before the job
        // runs.
        run_on_worker_or_inline(app, [app, reply] {
          answer_guarded(reply, [&]() -> Result<void> {
            // The job gets the state through its own app copy, not through the handler's
            // reference, and has to handle finding none.
            auto state = app->state<state::AppState>();
            if (!state) return fail("Application state is not available");
            auto session_id = KORVANE_TRY(chat_launch::suggest_starter_tasks(app, *state, probe_signin));
            nlohmann::ordered_json answer;
            answer["sessionId"] = session_id;
            reply(true, codec::to_compact_json(answer));
            return {};
          });
        });
      });
}

}  // namespace korvane::commands
