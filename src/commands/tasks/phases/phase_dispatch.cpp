// Decodes the arguments of the phase, hand-off, architecture and stage-settings
// commands and answers them. The shell calls this on a worker thread, so the
// long bodies (git, agent starts, the paste pause) run here directly.
#include "commands/tasks/phases/phase_dispatch.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/codec/command_args.h"
#include "commands/reply/command_reply.h"
#include "commands/tasks/phases/architecture_commands.h"
#include "commands/tasks/phases/handoff_command.h"
#include "commands/tasks/phases/phase_commands.h"
#include "commands/tasks/phases/stage_settings.h"
#include "store/state/state.h"

namespace korvane::commands::tasks {
namespace {

using Text = std::string;
using Indices = std::optional<std::vector<std::int64_t>>;

class Call {
 public:
  Call(const codec::CommandArgs& args, const std::string& name, platform::InvokeReply& reply)
      : args_(args), name_(name), reply_(reply) {}

  // One argument, or none after the call was rejected with its decode error.
  template <class T>
  std::optional<T> arg(std::string_view key) {
    if (rejected_) return std::nullopt;
    auto value = codec::command_arg<T>(args_, key, name_);
    if (!value) {
      reject(value.error());
      return std::nullopt;
    }
    return std::move(*value);
  }

  void reject(const std::string& error) {
    rejected_ = true;
    commands::reject(reply_, error);
  }

  void task(const Result<records::TaskDetail>& outcome) { answer_record(reply_, outcome); }

  void nothing(const Result<void>& outcome) { answer_null(reply_, outcome); }
  void json(const Result<nlohmann::json>& outcome) { answer_json(reply_, outcome); }

 private:
  const codec::CommandArgs& args_;
  const std::string& name_;
  platform::InvokeReply& reply_;
  bool rejected_ = false;
};

void answer(const platform::AppHandlePtr& app, state::AppState& state, const std::string& name, Call& call) {
  if (name == "approve_phase") {
    auto id = call.arg<Text>("id");
    auto phase = call.arg<std::uint32_t>("phase");
    auto checked = call.arg<Indices>("checkedIndices");
    if (checked) call.task(approve_phase(app, state, *id, *phase, std::move(*checked)));
  } else if (name == "request_phase_changes") {
    auto id = call.arg<Text>("id");
    auto phase = call.arg<std::uint32_t>("phase");
    auto feedback = call.arg<Text>("feedback");
    if (feedback) call.task(request_phase_changes(app, state, *id, *phase, *feedback));
  } else if (name == "advance_phase") {
    auto id = call.arg<Text>("id");
    auto notes = call.arg<Text>("notes");
    if (notes) call.task(advance_phase(state, *id, *notes));
  } else if (name == "handoff_to_next_stage") {
    auto id = call.arg<Text>("taskId");
    auto from = call.arg<Text>("fromStage");
    auto next = call.arg<Text>("nextStage");
    if (next) call.task(handoff_to_next_stage(app, state, *id, *from, *next));
  } else if (name == "record_architecture_decisions") {
    auto id = call.arg<Text>("taskId");
    auto answers = call.arg<nlohmann::json>("answers");
    if (answers) call.nothing(record_architecture_decisions(state, *id, *answers));
  } else if (name == "reset_architecture_intel") {
    if (auto id = call.arg<Text>("taskId")) call.nothing(reset_architecture_intel(app, state, *id));
  } else if (name == "submit_scope_reclassifications") {
    auto id = call.arg<Text>("taskId");
    auto moved_in = call.arg<std::vector<Text>>("movedIn");
    auto moved_out = call.arg<std::vector<Text>>("movedOut");
    if (moved_out) {
      auto delivered = submit_scope_reclassifications(state, *id, std::move(*moved_in), std::move(*moved_out));
      if (!delivered)
        call.json(fail(delivered.error()));
      else
        call.json(nlohmann::json{{"delivered", *delivered}});
    }
  } else if (name == "set_gate_policies") {
    auto id = call.arg<Text>("id");
    auto policies = call.arg<records::TextMap>("policies");
    if (policies) call.task(set_gate_policies(state, *id, *policies));
  } else if (name == "set_stage_models") {
    auto id = call.arg<Text>("id");
    auto models = call.arg<records::TextMap>("models");
    if (models) call.task(set_stage_models(state, *id, *models));
  }
}

}  // namespace

bool dispatch_phase_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                            platform::InvokeReply& reply) {
  static constexpr std::string_view kNames[] = {"approve_phase",
                                                "request_phase_changes",
                                                "advance_phase",
                                                "handoff_to_next_stage",
                                                "record_architecture_decisions",
                                                "reset_architecture_intel",
                                                "submit_scope_reclassifications",
                                                "set_gate_policies",
                                                "set_stage_models"};
  return dispatch_area_command<state::AppState>(app, request, reply, kNames, ArgsErrorForm::named,
                                                [&](state::AppState& state, const codec::CommandArgs& args) {
                                                  Call call(args, request.command, reply);
                                                  answer(app, state, request.command, call);
                                                });
}

}  // namespace korvane::commands::tasks
