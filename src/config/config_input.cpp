// Reading the front end's configuration argument and writing its camelCase view.
#include "config/config_input.h"

#include <utility>


namespace korvane::config {

namespace {

// Converts configuration in both directions between the front end and the program. Incoming, the
// two write_config_argument overloads decode the same argument from raw JSON or from parsed
// command arguments. Outgoing, config_view copies the stored configuration section by section into
// the view types, and the two functions at the end encode that view as text or as a JSON value.
constexpr std::string_view kCommand = "write_config";
constexpr std::string_view kArgument = "config";

// A section that is not set stays unset in the view and is not replaced by one with default
// values. The copy function runs only when there is a value. To is named at each call because it
// cannot be deduced from the arguments.
template <class To, class From, class Copy>
std::optional<To> copy_section(const std::optional<From>& from, Copy copy) {
  if (!from) return std::nullopt;
  return copy(*from);
}

}  // namespace

Result<KorvaneConfigInput> write_config_argument(const nlohmann::json& args) {
  return codec::command_arg<KorvaneConfigInput>(args, kArgument, kCommand);
}

Result<KorvaneConfigInput> write_config_argument(const codec::CommandArgs& args) {
  return codec::command_arg<KorvaneConfigInput>(args, kArgument, kCommand);
}

KorvaneConfigView config_view(const KorvaneConfig& config) {
  KorvaneConfigView view;
  view.version = config.version;
  view.theme = config.theme;
  // The fields are filled by position, here and in the sections below, so the values must follow
  // the declaration order of the input type. Two swapped values of the same type would still
  // compile.
  view.repo = copy_section<RepoConfigInput>(config.repo, [](const RepoConfig& r) {
    return RepoConfigInput{r.name, r.languages, r.frameworks, r.test_runner, r.run_command, r.ci_cd};
  });
  view.defaults = copy_section<DefaultsConfigInput>(config.defaults, [](const DefaultsConfig& d) {
    return DefaultsConfigInput{d.mode,           d.base_branch,    d.auto_push_enabled,
                               d.offline_override, d.completion_mode, d.worktree_assets};
  });
  view.agents = copy_section<AgentsConfigInput>(config.agents, [](const AgentsConfig& a) {
    AgentsConfigInput agents;
    // Each agent is optional within the section: a section with neither agent set still appears in
    // the view, but empty.
    if (a.product_manager) agents.product_manager = ProductManagerAgentConfigInput{a.product_manager->detail_level};
    if (a.architect) agents.architect = ArchitectAgentConfigInput{a.architect->focus_areas};
    return agents;
  });
  view.concurrency = copy_section<ConcurrencyConfigInput>(config.concurrency, [](const ConcurrencyConfig& c) {
    return ConcurrencyConfigInput{c.max_processes, c.max_retries};
  });
  view.context_monitor =
      copy_section<ContextMonitorConfigInput>(config.context_monitor, [](const ContextMonitorConfig& c) {
        return ContextMonitorConfigInput{c.sensitivity, c.max_nudge_frequency, c.auto_update_artifacts};
      });
  view.design_system = copy_section<DesignSystemConfigInput>(config.design_system, [](const DesignSystemConfig& d) {
    return DesignSystemConfigInput{d.source, d.path, d.last_updated};
  });
  view.permissions = copy_section<PermissionsConfigInput>(config.permissions, [](const PermissionsConfig& p) {
    return PermissionsConfigInput{p.tier1_read_inspections, p.tier2_scoped_filesystem, p.tier3_workflow_writes};
  });
  view.team = config.team;
  // Only the handle is copied, so a field added to UserConfig does not reach the front end until
  // it is added here and to UserConfigView.
  view.user = copy_section<UserConfigView>(config.user, [](const UserConfig& u) { return UserConfigView{u.github_handle}; });
  return view;
}

// Both encoders start from config_view, so text and value hold the same fields.
std::string config_to_frontend_json(const KorvaneConfig& config) { return codec::to_compact(config_view(config)); }

nlohmann::json config_to_frontend_value(const KorvaneConfig& config) { return codec::to_value(config_view(config)); }

}  // namespace korvane::config
