// The builder identity and GitHub handle commands; both only read.
#include "commands/identity/identity_commands.h"

#include <nlohmann/json.hpp>

#include "commands/reply/command_area_table.h"
#include "git/identity/builder_sources.h"
#include "git/identity/github_handle.h"
#include "git/identity/identity_file.h"
#include "git/identity/identity_view.h"
#include "store/state/state.h"

namespace korvane::commands {
namespace {

// Whatever the cache holds, however old; the local default (not written) without one.
Result<std::string> get_builder_identity(const AreaCall&) {
  auto cached = identity::read_cached_identity();
  return identity::identity_view_json(cached ? *cached : identity::local_builder_identity());
}

std::string handle_json(const identity::ResolvedHandle& handle) {
  return ordered_json_text({{"handle", handle.handle}, {"source", handle.source}});
}

// The configured handle, else the login gh reports now (gh is stopped at the
// limit), else the handle resolution's later steps. The cache is left alone.
Result<std::string> resolve_github_identity(const AreaCall& call) {
  const auto root = KORVANE_TRY(call.state.current_repo_path());
  if (auto configured = identity::configured_github_handle(root);
      configured && identity::is_valid_github_login(*configured))
    return handle_json({*configured, "config"});
  if (auto user = identity::fetch_github_user(kGithubUserTimeLimit);
      user && identity::is_valid_github_login(*user->login))
    return handle_json({*user->login, "gh-api"});
  auto fallback = identity::resolve_github_handle_with_source(call.state, root);
  return fallback ? handle_json(*fallback) : std::string(kNullAnswer);
}

constexpr AreaCommand kIdentityReads[] = {
    {"get_builder_identity", get_builder_identity},
};

// gh and git are waited for, so never on the window's thread.
constexpr AreaCommand kIdentityLookups[] = {
    {"resolve_github_identity", resolve_github_identity},
};

}  // namespace

bool dispatch_identity_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                               platform::InvokeReply& reply) {
  return dispatch_area_table(app, request, reply, kIdentityReads) ||
         dispatch_area_table_on_worker(app, request, reply, kIdentityLookups);
}

}  // namespace korvane::commands
