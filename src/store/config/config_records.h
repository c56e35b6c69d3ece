// The project configuration document (.korvane/config.yaml) as record tables: one
// declaration per section gives the reader's defaults and the writer's key order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include <nlohmann/json.hpp>

#include "base/codec/record.h"
#include "store/config/config_sections.h"
#include "store/session_cap/session_cap.h"

namespace korvane::config {

// Only tells the stored sections from the front end's.
struct StoredForm {};

using RepoConfig = RepoSection<StoredForm>;
using DefaultsConfig = DefaultsSection<StoredForm>;
using ProductManagerAgentConfig = ProductManagerAgentSection<StoredForm>;
using ArchitectAgentConfig = ArchitectAgentSection<StoredForm>;
using AgentsConfig = AgentsSection<StoredForm>;
using ConcurrencyConfig = ConcurrencySection<StoredForm>;
using ContextMonitorConfig = ContextMonitorSection<StoredForm>;
using DesignSystemConfig = DesignSystemSection<StoredForm>;
using PermissionsConfig = PermissionsSection<StoredForm>;
using UserConfig = UserSection<StoredForm>;

using KorvaneConfig = WholeConfig<StoredForm>;

// The whole document: the single key `korvane`.
struct KorvaneConfigFile {
  // Wraps the configuration only for reading and writing; load_config moves this member out for
  // its callers.
  KorvaneConfig korvane;
  bool operator==(const KorvaneConfigFile&) const = default;
};

}  // namespace korvane::config

namespace korvane::codec {

// Each row ties a key in the file to a member. The front end's table in config_input.h ties the
// same members to camelCase keys (`test_runner` here, `testRunner` there), so a member added to a
// section needs a row in both, or one of the two forms loses it.
template <>
struct Spec<config::RepoConfig> {
  using R = config::RepoConfig;
  static constexpr std::string_view name = "RepoConfig";
  static inline const auto fields = std::tuple{
      opt("name", &R::name, Write::Always),
      opt("languages", &R::languages, Write::Always),
      opt("frameworks", &R::frameworks, Write::Always),
      opt("test_runner", &R::test_runner, Write::Always),
      opt("run_command", &R::run_command, Write::Always),
      opt("ci_cd", &R::ci_cd, Write::Always),
  };
};

template <>
struct Spec<config::DefaultsConfig> {
  using R = config::DefaultsConfig;
  static constexpr std::string_view name = "DefaultsConfig";
  // The "merge" fallback is also spelled out in configured_completion_mode, for a missing file or
  // section; the two must stay the same, or a section without the key would act differently from
  // no section at all.
  static inline const auto fields = std::tuple{
      dflt("mode", &R::mode, "human-in-the-loop"),
      opt("base_branch", &R::base_branch),
      dflt("auto_push_enabled", &R::auto_push_enabled, false),
      dflt("offline_override", &R::offline_override, false),
      dflt("completion_mode", &R::completion_mode, "merge"),
      opt("worktree_assets", &R::worktree_assets),
  };
};

// A section that is present but has no `detail_level` reads as "standard".
template <>
struct Spec<config::ProductManagerAgentConfig> {
  using R = config::ProductManagerAgentConfig;
  static constexpr std::string_view name = "ProductManagerAgentConfig";
  static inline const auto fields = std::tuple{dflt("detail_level", &R::detail_level, "standard")};
};

template <>
struct Spec<config::ArchitectAgentConfig> {
  using R = config::ArchitectAgentConfig;
  static constexpr std::string_view name = "ArchitectAgentConfig";
  static inline const auto fields = std::tuple{opt("focus_areas", &R::focus_areas, Write::Always)};
};

template <>
struct Spec<config::AgentsConfig> {
  using R = config::AgentsConfig;
  static constexpr std::string_view name = "AgentsConfig";
  // `product-manager` is written with a hyphen, unlike the underscored keys around it. The
  // spelling must match existing files exactly, or their section is no longer found.
  static inline const auto fields = std::tuple{
      opt("product-manager", &R::product_manager, Write::Always),
      opt("architect", &R::architect, Write::Always),
  };
};

template <>
struct Spec<config::ConcurrencyConfig> {
  using R = config::ConcurrencyConfig;
  static constexpr std::string_view name = "ConcurrencyConfig";
  // The process limit's default is passed as a function, so the environment is not read while this
  // table is being set up. The same file without `max_processes` can therefore give different
  // limits on two machines.
  static inline const auto fields = std::tuple{
      dflt("max_processes", &R::max_processes, [] { return korvane::max_sessions_from_env(); }),
      dflt("max_retries", &R::max_retries, std::uint32_t{2}),
  };
};

template <>
struct Spec<config::ContextMonitorConfig> {
  using R = config::ContextMonitorConfig;
  static constexpr std::string_view name = "ContextMonitorConfig";
  // These defaults are repeated in the front end's table. Changing one side alone would make a
  // value left out by the page differ from the same value left out of the file.
  static inline const auto fields = std::tuple{
      dflt("sensitivity", &R::sensitivity, "attentive"),
      dflt("max_nudge_frequency", &R::max_nudge_frequency, std::uint32_t{120}),
      dflt("auto_update_artifacts", &R::auto_update_artifacts, false),
  };
};

template <>
struct Spec<config::DesignSystemConfig> {
  using R = config::DesignSystemConfig;
  static constexpr std::string_view name = "DesignSystemConfig";
  static inline const auto fields = std::tuple{
      dflt("source", &R::source, "local"),
      dflt("path", &R::path, "brand/design-tokens.json"),
      opt("last_updated", &R::last_updated, Write::Always),
  };
};

// A tier left out counts as true: a section holding only `tier3_workflow_writes: false` still has
// the other two on. Turning a tier off takes an explicit false.
template <>
struct Spec<config::PermissionsConfig> {
  using R = config::PermissionsConfig;
  static constexpr std::string_view name = "PermissionsConfig";
  static inline const auto fields = std::tuple{
      dflt("tier1_read_inspections", &R::tier1_read_inspections, true),
      dflt("tier2_scoped_filesystem", &R::tier2_scoped_filesystem, true),
      dflt("tier3_workflow_writes", &R::tier3_workflow_writes, true),
  };
};

template <>
struct Spec<config::UserConfig> {
  using R = config::UserConfig;
  static constexpr std::string_view name = "UserConfig";
  // A configuration converted from the page's input has no `user`, so when apply_changes compares
  // two of those the section is equal on both sides and the handle in the current file stays.
  static inline const auto fields = std::tuple{opt("github_handle", &R::github_handle)};
};

template <>
struct Spec<config::KorvaneConfig> {
  using R = config::KorvaneConfig;
  static constexpr std::string_view name = "KorvaneConfig";
  // Row order is the order of keys in the written file. `version` has no default, so a document
  // without it is refused, while a missing `theme` reads as "dark". The sections are optional as a
  // whole: one that is absent stays empty instead of being filled with its defaults, which is why
  // readers such as stored_worktree_assets test `defaults` before using it.
  static inline const auto fields = std::tuple{
      req("version", &R::version),
      dflt("theme", &R::theme, "dark"),
      opt("repo", &R::repo, Write::Always),
      opt("defaults", &R::defaults, Write::Always),
      opt("agents", &R::agents, Write::Always),
      opt("concurrency", &R::concurrency, Write::Always),
      opt("context_monitor", &R::context_monitor, Write::Always),
      opt("design_system", &R::design_system, Write::Always),
      opt("permissions", &R::permissions, Write::Always),
      opt("team", &R::team, Write::Always),
      opt("user", &R::user, Write::Always),
  };
};

template <>
struct Spec<config::KorvaneConfigFile> {
  static constexpr std::string_view name = "KorvaneConfigFile";
  // The key is required, so an existing file without `korvane` at its root is a parse failure.
  // load_config passes that failure on and does not fall back to the default document, which is
  // kept for a file that does not exist.
  static inline const auto fields = std::tuple{req("korvane", &config::KorvaneConfigFile::korvane)};
};

}  // namespace korvane::codec
