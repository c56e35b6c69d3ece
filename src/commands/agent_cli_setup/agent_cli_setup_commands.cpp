// Arguments are decoded on the calling thread; the probe (up to a minute),
// the installer and the updater then run on a shell worker, never on the
// main thread.
#include "commands/agent_cli_setup/agent_cli_setup_commands.h"

#include <array>
#include <string>

#include "agents/cli/cli_installer.h"
#include "agents/cli/login_terminal.h"
#include "agents/cli/signin_probe.h"
#include "base/codec/command_args.h"
#include "commands/reply/command_reply.h"
#include "store/state/state.h"

namespace korvane::commands {
namespace {

// Turns a decoded call into a job that holds its own copies of what it needs, then hands the job
// over to be run. The dispatcher reads the project path for the two commands that take one, and
// job_for picks the closure by name; that closure sends the reply itself.
constexpr std::array<std::string_view, 4> kNames = {"check_claude_authenticated", "open_claude_login_in_terminal",
                                                    "install_claude_code", "update_claude_code"};

// The worker's job for a decoded call.
std::function<void()> job_for(const std::string& name, const std::string& project_path,
                              const platform::InvokeReply& reply) {
  if (name == "check_claude_authenticated") {
    return [project_path, reply] {
      // An empty path becomes ".", so the probe then runs against the process's current directory.
      const std::filesystem::path folder =
          project_path.empty() ? std::filesystem::path(".") : std::filesystem::path(project_path);
      reply(true, agent_cli::signin_status_json(agent_cli::probe_claude_signin(folder)));
    };
  }
  if (name == "open_claude_login_in_terminal")
    return [project_path, reply] { answer_null(reply, agent_cli::open_claude_login_in_terminal(project_path)); };
  if (name == "install_claude_code") return [reply] { answer_null(reply, agent_cli::install_claude_code()); };
  // No name is tested here: whatever the branches above did not take runs the updater, so a new
  // entry in kNames needs its own branch before this line.
  return [reply] { answer_null(reply, agent_cli::update_claude_code()); };
}

}  // namespace

bool dispatch_agent_cli_setup_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                                      platform::InvokeReply& reply) {
  return dispatch_area_command<state::AppState>(
      app, request, reply, kNames, ArgsErrorForm::named_quoted, [&](state::AppState&, const codec::CommandArgs& args) {
        std::string project_path;
        // These are positions, not names: reordering kNames would change which commands must carry
        // projectPath.
        if (request.command == kNames[0] || request.command == kNames[1]) {
          auto path = codec::command_arg<std::string>(args, "projectPath", request.command);
          if (!path) return reject(reply, path.error());
          project_path = std::move(*path);
        }
        auto job = job_for(request.command, project_path, reply);
        run_on_worker_or_inline(app, [job = std::move(job), reply] {
          // The job has sent its answer by the time it returns, so the empty result carries no
          // value of its own.
          answer_guarded(reply, [&]() -> Result<void> {
            job();
            return {};
          });
        });
      });
}

}  // namespace korvane::commands
