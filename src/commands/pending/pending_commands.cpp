// The pending commands' argument lists (key:kind, "?" for optional, in decoding
// order) and the subsystem each waits for. Records of those subsystems are
// checked for their JSON shape only, until their readers exist.
#include "commands/pending/pending_commands.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "codec/command_args.h"
#include "codec/json_value_source.h"
#include "commands/reply/command_reply.h"
#include "commands/reply/not_available.h"
#include "state/state.h"

namespace korvane::commands {
namespace {

namespace na = not_available;

struct PendingCommand {
  std::string_view name;
  std::string_view params;
  std::string_view refusal;
};

constexpr PendingCommand kPending[] = {



    {"start_profile_extraction", "", na::kProjectSetup},
    {"start_project_setup", "", na::kProjectSetup},
    {"get_extraction_status", "", na::kProjectSetup},
    {"start_design_extraction", "", na::kProjectSetup},
    {"start_ops_rules_extraction", "", na::kProjectSetup},
    {"get_ops_rules_extraction_status", "", na::kProjectSetup},
    {"get_profile_extraction_status", "", na::kProjectSetup},
};

template <class T>
Result<void> decode_as(const codec::CommandArgs& args, std::string_view key, std::string_view command,
                       bool optional) {
  if (optional) {
    KORVANE_TRY(codec::command_arg<std::optional<T>>(args, key, command));
  } else {
    KORVANE_TRY(codec::command_arg<T>(args, key, command));
  }
  return {};
}

// Any number is taken (as the nearest single-precision value, once one is kept).
Result<void> decode_single_float(const codec::CommandArgs& args, std::string_view key, std::string_view command,
                                 bool optional) {
  if (optional) {
    auto value = KORVANE_TRY(codec::command_arg<std::optional<nlohmann::json>>(args, key, command));
    if (!value || value->is_null() || value->is_number()) return {};
    return fail(codec::detail::invalid_args(key, command, codec::invalid_type(codec::found_of(*value), "f32")));
  }
  auto value = KORVANE_TRY(codec::command_arg<nlohmann::json>(args, key, command));
  if (value.is_number()) return {};
  return fail(codec::detail::invalid_args(key, command, codec::invalid_type(codec::found_of(value), "f32")));
}

// Decodes one argument by its kind word; the value itself is not kept.
Result<void> decode_param(const codec::CommandArgs& args, std::string_view word, std::string_view command) {
  auto colon = word.find(':');
  std::string_view key = word.substr(0, colon);
  std::string_view kind = word.substr(colon + 1);
  bool optional = kind.ends_with('?');
  if (optional) kind.remove_suffix(1);
  if (kind == "string" || kind == "enum") return decode_as<std::string>(args, key, command, optional);
  if (kind == "bool") return decode_as<bool>(args, key, command, optional);
  if (kind == "u32") return decode_as<std::uint32_t>(args, key, command, optional);
  if (kind == "u64") return decode_as<std::uint64_t>(args, key, command, optional);
  if (kind == "f32") return decode_single_float(args, key, command, optional);
  if (kind == "string[]") return decode_as<std::vector<std::string>>(args, key, command, optional);
  return decode_as<codec::Map<nlohmann::json>>(args, key, command, optional);  // "object"
}

Result<void> decode_params(const codec::CommandArgs& args, std::string_view params, std::string_view command) {
  while (!params.empty()) {
    auto space = params.find(' ');
    std::string_view word = params.substr(0, space);
    KORVANE_TRY(decode_param(args, word, command));
    params = space == std::string_view::npos ? std::string_view() : params.substr(space + 1);
  }
  return {};
}

}  // namespace

bool dispatch_pending_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                              platform::InvokeReply& reply) {
  auto entry = std::find_if(std::begin(kPending), std::end(kPending),
                            [&](const PendingCommand& command) { return command.name == request.command; });
  if (entry == std::end(kPending) || !app->state<state::AppState>()) return false;
  auto args = parse_command_args(request, ArgsErrorForm::named_quoted);
  if (!args) {
    reject(reply, args.error());
    return true;
  }
  if (auto decoded = decode_params(*args, entry->params, request.command); !decoded) {
    reject(reply, decoded.error());
    return true;
  }
  reject(reply, entry->refusal);
  return true;
}

}  // namespace korvane::commands
