// Reading the front end's configuration argument and writing its camelCase view.
#include "store/config/config_input.h"

namespace korvane::config {

namespace {

constexpr std::string_view kCommand = "write_config";
constexpr std::string_view kArgument = "config";

}  // namespace

// Both overloads pass the same argument and command names, so a refusal reads the same whichever
// form the caller holds.
Result<KorvaneConfigInput> write_config_argument(const nlohmann::json& args) {
  return codec::command_arg<KorvaneConfigInput>(args, kArgument, kCommand);
}

Result<KorvaneConfigInput> write_config_argument(const codec::CommandArgs& args) {
  return codec::command_arg<KorvaneConfigInput>(args, kArgument, kCommand);
}

// Two layers: the Result fails when the argument cannot be read, the optional inside is empty when
// there is none.
Result<std::optional<KorvaneConfigInput>> loaded_config_argument(const codec::CommandArgs& args) {
  return codec::command_arg<std::optional<KorvaneConfigInput>>(args, "loaded", kCommand);
}

// Stored and front-end sections share their templates, so the tag alone decides which key table
// writes them.
KorvaneConfigView config_view(const KorvaneConfig& config) { return in_form<FrontendForm>(config); }

std::string config_to_frontend_json(const KorvaneConfig& config) { return codec::to_compact(config_view(config)); }

nlohmann::json config_to_frontend_value(const KorvaneConfig& config) { return codec::to_value(config_view(config)); }

}  // namespace korvane::config
