// The builder identity and GitHub handle commands; both only read.
#include "commands/identity/identity_commands.h"

#include <chrono>

#include <nlohmann/json.hpp>

#include "base/rfc3339_instant.h"
#include "base/time_text.h"
#include "codec/json_parse.h"
#include "codec/record.h"
#include "commands/reply/command_area_table.h"
#include "identity/github_handle.h"
#include "identity/identity_file.h"
#include "release/gh_cli.h"
#include "state/state.h"

namespace korvane::commands {
namespace {

nlohmann::ordered_json optional_text(const std::optional<std::string>& text) {
  return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

// The answer spells the source with hyphens and the time in UTC with a zero offset,
// whatever spellings and offset the cache file holds.
std::string identity_view(const identity::BuilderIdentity& identity, std::chrono::system_clock::time_point resolved_at) {
  return ordered_json_text({{"source", records::owner_source_text(identity.source)},
                            {"login", optional_text(identity.login)},
                            {"displayName", identity.display_name},
                            {"email", optional_text(identity.email)},
                            {"avatarUrl", optional_text(identity.avatar_url)},
                            {"resolvedAt", rfc3339_offset(resolved_at)}});
}

Result<std::string> get_builder_identity(const AreaCall&) {
  if (auto cached = identity::read_cached_identity()) {
    // The reader refuses a file whose time does not parse, so this always holds one.
    if (auto resolved_at = parse_rfc3339(cached->resolved_at))
      return identity_view(*cached, std::chrono::time_point_cast<std::chrono::system_clock::duration>(*resolved_at));
  }
  const identity::BuilderIdentity local{.source = records::IdentitySource::device_id, .display_name = "Local builder"};
  return identity_view(local, std::chrono::system_clock::now());
}

// The signed-in user's login as `gh` reports it; none on any failure or after the limit.
std::optional<std::string> fetch_github_login(const std::filesystem::path& root) {
  auto out = release::run_gh(root, {"api", "user", "--jq", "{login, name, email, avatar_url}"}, kGithubUserTimeLimit);
  if (!out) return std::nullopt;
  auto user = codec::parse_json(*out);
  if (!user || !user->is_object()) return std::nullopt;
  auto login = user->find("login");
  if (login == user->end() || !login->is_string()) return std::nullopt;
  return login->get<std::string>();
}

std::string handle_json(const identity::ResolvedHandle& handle) {
  return ordered_json_text({{"handle", handle.handle}, {"source", handle.source}});
}

Result<std::string> resolve_github_identity(const AreaCall& call) {
  const auto root = KORVANE_TRY(call.state.current_repo_path());
  if (auto configured = identity::configured_github_handle(root); configured && identity::is_valid_github_login(*configured))
    return handle_json({*configured, "config"});
  if (auto login = fetch_github_login(root); login && identity::is_valid_github_login(*login))
    return handle_json({*login, "gh-api"});
  auto fallback = identity::resolve_github_handle_with_source(root);
  return fallback ? handle_json(*fallback) : std::string(kNullAnswer);
}

constexpr AreaCommand kIdentity[] = {
    {"get_builder_identity", get_builder_identity},
    {"resolve_github_identity", resolve_github_identity},
};

}  // namespace

bool dispatch_identity_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                               platform::InvokeReply& reply) {
  return dispatch_area_table(app, request, reply, kIdentity);
}

}  // namespace korvane::commands
