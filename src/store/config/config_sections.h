// The sections of the project configuration and the whole configuration made of
// them, declared once for both of their forms: the stored document (config.yaml,
// snake_case keys) and the front end's camelCase JSON. `Form` only tells the two
// apart, so each form has its own key table; moving a section or the whole from
// one form to the other is `in_form`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace korvane::config {

using TextList = std::vector<std::string>;

template <class Form>
struct RepoSection {
  std::optional<std::string> name;
  std::optional<TextList> languages;
  std::optional<TextList> frameworks;
  std::optional<std::string> test_runner;
  std::optional<std::string> run_command;
  std::optional<std::string> ci_cd;
  bool operator==(const RepoSection&) const = default;
};

template <class Form>
struct DefaultsSection {
  std::string mode = "human-in-the-loop";
  std::optional<std::string> base_branch;
  bool auto_push_enabled = false;
  bool offline_override = false;
  std::string completion_mode = "merge";
  std::optional<TextList> worktree_assets;
  bool operator==(const DefaultsSection&) const = default;
};

template <class Form>
struct ProductManagerAgentSection {
  std::string detail_level = "standard";
  bool operator==(const ProductManagerAgentSection&) const = default;
};

template <class Form>
struct ArchitectAgentSection {
  std::optional<TextList> focus_areas;
  bool operator==(const ArchitectAgentSection&) const = default;
};

template <class Form>
struct AgentsSection {
  std::optional<ProductManagerAgentSection<Form>> product_manager;
  std::optional<ArchitectAgentSection<Form>> architect;
  bool operator==(const AgentsSection&) const = default;
};

template <class Form>
struct ConcurrencySection {
  std::uint32_t max_processes = 50;
  std::uint32_t max_retries = 2;
  bool operator==(const ConcurrencySection&) const = default;
};

template <class Form>
struct ContextMonitorSection {
  std::string sensitivity = "attentive";
  std::uint32_t max_nudge_frequency = 120;
  bool auto_update_artifacts = false;
  bool operator==(const ContextMonitorSection&) const = default;
};

template <class Form>
struct DesignSystemSection {
  std::string source = "local";
  std::string path = "brand/design-tokens.json";
  std::optional<std::string> last_updated;
  bool operator==(const DesignSystemSection&) const = default;
};

template <class Form>
struct PermissionsSection {
  bool tier1_read_inspections = true;
  bool tier2_scoped_filesystem = true;
  bool tier3_workflow_writes = true;
  bool operator==(const PermissionsSection&) const = default;
};

template <class Form>
struct UserSection {
  std::optional<std::string> github_handle;
  bool operator==(const UserSection&) const = default;
};

// The whole configuration: its version, its theme and every section. `Role`
// only tells apart two records of one form whose key tables read differently
// (the front end's edit and the front end's view of the same camelCase form).
template <class Form, class Role = Form>
struct WholeConfig {
  std::string version;
  std::string theme = "dark";
  std::optional<RepoSection<Form>> repo;
  std::optional<DefaultsSection<Form>> defaults;
  std::optional<AgentsSection<Form>> agents;
  std::optional<ConcurrencySection<Form>> concurrency;
  std::optional<ContextMonitorSection<Form>> context_monitor;
  std::optional<DesignSystemSection<Form>> design_system;
  std::optional<PermissionsSection<Form>> permissions;
  std::optional<nlohmann::json> team;
  std::optional<UserSection<Form>> user;
  bool operator==(const WholeConfig&) const = default;
};

// --- The same section in the other form, every field as it is -------------------------

template <class To, class From>
RepoSection<To> in_form(RepoSection<From> r) {
  return {std::move(r.name),        std::move(r.languages),   std::move(r.frameworks),
          std::move(r.test_runner), std::move(r.run_command), std::move(r.ci_cd)};
}

template <class To, class From>
DefaultsSection<To> in_form(DefaultsSection<From> d) {
  return {std::move(d.mode),  std::move(d.base_branch),     d.auto_push_enabled,
          d.offline_override, std::move(d.completion_mode), std::move(d.worktree_assets)};
}

template <class To, class From>
ProductManagerAgentSection<To> in_form(ProductManagerAgentSection<From> p) {
  return {std::move(p.detail_level)};
}

template <class To, class From>
ArchitectAgentSection<To> in_form(ArchitectAgentSection<From> a) {
  return {std::move(a.focus_areas)};
}

template <class To, class From>
ConcurrencySection<To> in_form(ConcurrencySection<From> c) {
  return {c.max_processes, c.max_retries};
}

template <class To, class From>
ContextMonitorSection<To> in_form(ContextMonitorSection<From> c) {
  return {std::move(c.sensitivity), c.max_nudge_frequency, c.auto_update_artifacts};
}

template <class To, class From>
DesignSystemSection<To> in_form(DesignSystemSection<From> d) {
  return {std::move(d.source), std::move(d.path), std::move(d.last_updated)};
}

template <class To, class From>
PermissionsSection<To> in_form(PermissionsSection<From> p) {
  return {p.tier1_read_inspections, p.tier2_scoped_filesystem, p.tier3_workflow_writes};
}

template <class To, class From>
UserSection<To> in_form(UserSection<From> u) {
  return {std::move(u.github_handle)};
}

// An absent section stays absent.
template <class To, template <class> class Section, class From>
std::optional<Section<To>> in_form(std::optional<Section<From>> section) {
  if (!section) return std::nullopt;
  return in_form<To>(std::move(*section));
}

template <class To, class From>
AgentsSection<To> in_form(AgentsSection<From> a) {
  return {in_form<To>(std::move(a.product_manager)), in_form<To>(std::move(a.architect))};
}

// The whole configuration in the other form (and role), every section as it is.
template <class To, class ToRole = To, class From, class FromRole>
WholeConfig<To, ToRole> in_form(WholeConfig<From, FromRole> c) {
  return {std::move(c.version),
          std::move(c.theme),
          in_form<To>(std::move(c.repo)),
          in_form<To>(std::move(c.defaults)),
          in_form<To>(std::move(c.agents)),
          in_form<To>(std::move(c.concurrency)),
          in_form<To>(std::move(c.context_monitor)),
          in_form<To>(std::move(c.design_system)),
          in_form<To>(std::move(c.permissions)),
          std::move(c.team),
          in_form<To>(std::move(c.user))};
}

}  // namespace korvane::config
