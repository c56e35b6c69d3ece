// Input-to-stored conversion of the project configuration.
#include "config/config_input_convert.h"

#include <string>
#include <string_view>
#include <utility>

#include "base/utf8.h"

namespace korvane::config {

namespace {

template <class To, class From, class Move>
std::optional<To> move_section(std::optional<From>& from, Move move) {
  if (!from) return std::nullopt;
  return move(std::move(*from));
}

}  // namespace

void clean_defaults(DefaultsConfig& defaults) {
  if (defaults.base_branch) {
    const std::string_view trimmed = trim_white_space(*defaults.base_branch);
    if (trimmed.empty()) {
      defaults.base_branch.reset();
    } else {
      defaults.base_branch = std::string(trimmed);
    }
  }
  if (defaults.worktree_assets) {
    TextList kept;
    for (const std::string& entry : *defaults.worktree_assets) {
      const std::string_view trimmed = trim_white_space(entry);
      if (!trimmed.empty()) kept.emplace_back(trimmed);
    }
    defaults.worktree_assets = std::move(kept);
  }
}

DefaultsConfig normalize_defaults_section(DefaultsConfigInput input) {
  DefaultsConfig out{std::move(input.mode),           std::move(input.base_branch),
                     input.auto_push_enabled,         input.offline_override,
                     std::move(input.completion_mode), std::move(input.worktree_assets)};
  clean_defaults(out);
  return out;
}

KorvaneConfig config_input_to_stored(KorvaneConfigInput input) {
  KorvaneConfig out;
  out.version = std::move(input.version);
  out.theme = std::move(input.theme);
  out.repo = move_section<RepoConfig>(input.repo, [](RepoConfigInput r) {
    return RepoConfig{std::move(r.name),        std::move(r.languages),   std::move(r.frameworks),
                      std::move(r.test_runner), std::move(r.run_command), std::move(r.ci_cd)};
  });
  out.defaults = move_section<DefaultsConfig>(input.defaults, normalize_defaults_section);
  out.agents = move_section<AgentsConfig>(input.agents, [](AgentsConfigInput a) {
    AgentsConfig agents;
    if (a.product_manager) agents.product_manager = ProductManagerAgentConfig{std::move(a.product_manager->detail_level)};
    if (a.architect) agents.architect = ArchitectAgentConfig{std::move(a.architect->focus_areas)};
    return agents;
  });
  out.concurrency = move_section<ConcurrencyConfig>(input.concurrency, [](ConcurrencyConfigInput c) {
    return ConcurrencyConfig{c.max_processes, c.max_retries};
  });
  out.context_monitor = move_section<ContextMonitorConfig>(input.context_monitor, [](ContextMonitorConfigInput c) {
    return ContextMonitorConfig{std::move(c.sensitivity), c.max_nudge_frequency, c.auto_update_artifacts};
  });
  out.design_system = move_section<DesignSystemConfig>(input.design_system, [](DesignSystemConfigInput d) {
    return DesignSystemConfig{std::move(d.source), std::move(d.path), std::move(d.last_updated)};
  });
  out.permissions = move_section<PermissionsConfig>(input.permissions, [](PermissionsConfigInput p) {
    return PermissionsConfig{p.tier1_read_inspections, p.tier2_scoped_filesystem, p.tier3_workflow_writes};
  });
  out.team = std::move(input.team);
  return out;
}

}  // namespace korvane::config
