// The project configuration in the front end's camelCase JSON form: the `config` argument of
// write_config is read into these records, and the same section tables write the effective
// configuration back to the front end (with its `user` section).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "base/codec/command_args.h"
#include "base/codec/record.h"
#include "store/config/config_records.h"

namespace korvane::config {

// Only tells the front end's sections from the stored ones.
struct FrontendForm {};

using RepoConfigInput = RepoSection<FrontendForm>;
using DefaultsConfigInput = DefaultsSection<FrontendForm>;
using ProductManagerAgentConfigInput = ProductManagerAgentSection<FrontendForm>;
using ArchitectAgentConfigInput = ArchitectAgentSection<FrontendForm>;
using AgentsConfigInput = AgentsSection<FrontendForm>;
using ConcurrencyConfigInput = ConcurrencySection<FrontendForm>;
using ContextMonitorConfigInput = ContextMonitorSection<FrontendForm>;
using DesignSystemConfigInput = DesignSystemSection<FrontendForm>;
using PermissionsConfigInput = PermissionsSection<FrontendForm>;
using UserConfigView = UserSection<FrontendForm>;

// Only tells the front end's edit (what write_config is sent) from its view.
struct FrontendEdit {};

// What the front end sends; its key table reads no `user` section, so `user` stays absent.
using KorvaneConfigInput = WholeConfig<FrontendForm, FrontendEdit>;

// The effective configuration as the front end reads it (read_config, reset_config).
using KorvaneConfigView = WholeConfig<FrontendForm>;

// The `config` argument of write_config, from its parsed argument object or its text;
// failures read "invalid args `config` for command `write_config`: <reason>".
Result<KorvaneConfigInput> write_config_argument(const nlohmann::json& args);
Result<KorvaneConfigInput> write_config_argument(const codec::CommandArgs& args);

// The optional `loaded` argument of write_config: the configuration the page showed when
// the builder made the change (a read_config reply), so the save changes only what differs.
Result<std::optional<KorvaneConfigInput>> loaded_config_argument(const codec::CommandArgs& args);

KorvaneConfigView config_view(const KorvaneConfig& config);

// Compact camelCase JSON of the effective configuration.
std::string config_to_frontend_json(const KorvaneConfig& config);
nlohmann::json config_to_frontend_value(const KorvaneConfig& config);

}  // namespace korvane::config

namespace korvane::codec {

template <>
struct Spec<config::RepoConfigInput> {
  using R = config::RepoConfigInput;
  static constexpr std::string_view name = "RepoConfigInput";
  static inline const auto fields = std::tuple{
      opt("name", &R::name, Write::Always).may_end_array(),
      opt("languages", &R::languages, Write::Always).may_end_array(),
      opt("frameworks", &R::frameworks, Write::Always).may_end_array(),
      opt("testRunner", &R::test_runner, Write::Always).may_end_array(),
      opt("runCommand", &R::run_command, Write::Always).may_end_array(),
      opt("ciCd", &R::ci_cd, Write::Always).may_end_array(),
  };
};

template <>
struct Spec<config::DefaultsConfigInput> {
  using R = config::DefaultsConfigInput;
  static constexpr std::string_view name = "DefaultsConfigInput";
  static inline const auto fields = std::tuple{
      dflt("mode", &R::mode, "human-in-the-loop"),           opt("baseBranch", &R::base_branch).may_end_array(),
      dflt("autoPushEnabled", &R::auto_push_enabled, false), dflt("offlineOverride", &R::offline_override, false),
      dflt("completionMode", &R::completion_mode, "merge"),  opt("worktreeAssets", &R::worktree_assets).may_end_array(),
  };
};

template <>
struct Spec<config::ProductManagerAgentConfigInput> {
  using R = config::ProductManagerAgentConfigInput;
  static constexpr std::string_view name = "ProductManagerAgentConfigInput";
  static inline const auto fields = std::tuple{dflt("detailLevel", &R::detail_level, "standard")};
};

template <>
struct Spec<config::ArchitectAgentConfigInput> {
  using R = config::ArchitectAgentConfigInput;
  static constexpr std::string_view name = "ArchitectAgentConfigInput";
  static inline const auto fields = std::tuple{opt("focusAreas", &R::focus_areas, Write::Always).may_end_array()};
};

template <>
struct Spec<config::AgentsConfigInput> {
  using R = config::AgentsConfigInput;
  static constexpr std::string_view name = "AgentsConfigInput";
  static inline const auto fields = std::tuple{
      opt("productManager", &R::product_manager, Write::Always).may_end_array(),
      opt("architect", &R::architect, Write::Always).may_end_array(),
  };
};

template <>
struct Spec<config::ConcurrencyConfigInput> {
  using R = config::ConcurrencyConfigInput;
  static constexpr std::string_view name = "ConcurrencyConfigInput";
  static inline const auto fields = std::tuple{
      dflt("maxProcesses", &R::max_processes, [] { return korvane::max_sessions_from_env(); }),
      dflt("maxRetries", &R::max_retries, std::uint32_t{2}),
  };
};

template <>
struct Spec<config::ContextMonitorConfigInput> {
  using R = config::ContextMonitorConfigInput;
  static constexpr std::string_view name = "ContextMonitorConfigInput";
  static inline const auto fields = std::tuple{
      dflt("sensitivity", &R::sensitivity, "attentive"),
      dflt("maxNudgeFrequency", &R::max_nudge_frequency, std::uint32_t{120}),
      dflt("autoUpdateArtifacts", &R::auto_update_artifacts, false),
  };
};

template <>
struct Spec<config::DesignSystemConfigInput> {
  using R = config::DesignSystemConfigInput;
  static constexpr std::string_view name = "DesignSystemConfigInput";
  static inline const auto fields = std::tuple{
      dflt("source", &R::source, "local"),
      dflt("path", &R::path, "brand/design-tokens.json"),
      opt("lastUpdated", &R::last_updated, Write::Always).may_end_array(),
  };
};

template <>
struct Spec<config::PermissionsConfigInput> {
  using R = config::PermissionsConfigInput;
  static constexpr std::string_view name = "PermissionsConfigInput";
  static inline const auto fields = std::tuple{
      dflt("tier1ReadInspections", &R::tier1_read_inspections, true),
      dflt("tier2ScopedFilesystem", &R::tier2_scoped_filesystem, true),
      dflt("tier3WorkflowWrites", &R::tier3_workflow_writes, true),
  };
};

template <>
struct Spec<config::KorvaneConfigInput> {
  using R = config::KorvaneConfigInput;
  static constexpr std::string_view name = "KorvaneConfigInput";
  static inline const auto fields = std::tuple{
      req("version", &R::version),
      dflt("theme", &R::theme, "dark"),
      opt("repo", &R::repo, Write::Always).may_end_array(),
      opt("defaults", &R::defaults, Write::Always).may_end_array(),
      opt("agents", &R::agents, Write::Always).may_end_array(),
      opt("concurrency", &R::concurrency, Write::Always).may_end_array(),
      opt("contextMonitor", &R::context_monitor, Write::Always).may_end_array(),
      opt("designSystem", &R::design_system, Write::Always).may_end_array(),
      opt("permissions", &R::permissions, Write::Always).may_end_array(),
      opt("team", &R::team, Write::Always).may_end_array(),
  };
};

template <>
struct Spec<config::UserConfigView> {
  using R = config::UserConfigView;
  static constexpr std::string_view name = "UserConfigView";
  static inline const auto fields = std::tuple{opt("githubHandle", &R::github_handle)};
};

template <>
struct Spec<config::KorvaneConfigView> {
  using R = config::KorvaneConfigView;
  static constexpr std::string_view name = "KorvaneConfigView";
  static inline const auto fields = std::tuple{
      req("version", &R::version),
      req("theme", &R::theme),
      opt("repo", &R::repo, Write::Always),
      opt("defaults", &R::defaults, Write::Always),
      opt("agents", &R::agents, Write::Always),
      opt("concurrency", &R::concurrency, Write::Always),
      opt("contextMonitor", &R::context_monitor, Write::Always),
      opt("designSystem", &R::design_system, Write::Always),
      opt("permissions", &R::permissions, Write::Always),
      opt("team", &R::team, Write::Always),
      opt("user", &R::user),
  };
};

}  // namespace korvane::codec
