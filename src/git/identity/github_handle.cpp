// Resolving the builder's GitHub handle, first match wins.
#include "git/identity/github_handle.h"

#include "base/utf8.h"
#include "store/config/config_file.h"
#include "git/identity/identity_file.h"
#include "git/identity/kept_git_config.h"
#include "store/app_services/services.h"
#include "store/state/state.h"

namespace korvane::identity {
namespace {

// GitHub's no-reply address domain, with its at sign (25 bytes).
constexpr std::string_view kNoReplyDomain = "@users.noreply.github.com";
static_assert(kNoReplyDomain.size() == 25);

// Spelled out as ranges because std::isalnum follows the locale and is undefined for negative char
// values, which UTF-8 bytes can be.
bool is_ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

std::optional<std::string> login_from_no_reply(std::string_view email) {
  email = trim_white_space(email);
  // "<=" also turns away an address with nothing before the at sign, and it keeps the subtraction
  // below above zero.
  if (email.size() <= kNoReplyDomain.size() || !email.ends_with(kNoReplyDomain)) return std::nullopt;
  std::string_view local = email.substr(0, email.size() - kNoReplyDomain.size());
  if (auto plus = local.find('+'); plus != std::string_view::npos) local = local.substr(plus + 1);
  if (!is_valid_github_login(local)) return std::nullopt;
  return std::string(local);
}

}  // namespace

bool is_valid_github_login(std::string_view candidate) {
  if (candidate.empty() || candidate.size() > 39) return false;
  if (!is_ascii_alnum(candidate.front())) return false;
  // Starts at 1 because the first character is already checked, which also makes candidate[i - 1]
  // valid. "a-b" passes, "a--b" fails at its second hyphen and "a-" at its last character.
  for (std::size_t i = 1; i < candidate.size(); ++i) {
    const char c = candidate[i];
    if (c == '-') {
      if (i + 1 == candidate.size() || candidate[i - 1] == '-') return false;
    } else if (!is_ascii_alnum(c)) {
      return false;
    }
  }
  return true;
}

Result<void> validate_github_handle(std::string_view handle) {
  if (!is_valid_github_login(handle)) return fail("must be a valid GitHub username");
  return {};
}

std::optional<std::string> configured_github_handle(const std::filesystem::path& root) {
  auto config = config::read_config_file(root / ".korvane");
  if (!config || !config->korvane.user || !config->korvane.user->github_handle) return std::nullopt;
  // The view points into config, so the text is copied into a new string before config goes away.
  const std::string_view trimmed = trim_white_space(*config->korvane.user->github_handle);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::optional<std::string> git_config_value(state::AppState& state, const std::filesystem::path& root,
                                            std::string_view key) {
  // Takes the whole listing kept for this root and picks the key from it, so user.name and
  // user.email can be answered from the same entries.
  auto entries = kept_git_configs(state).entries(root, state.services()->git_time_limits);
  if (!entries) return std::nullopt;
  auto listed = last_git_config_value(*entries, key);
  // A key written without "=" arrives here as empty text and ends as none at the blank test below.
  if (!listed || !is_valid_utf8(*listed)) return std::nullopt;
  const std::string value(trim_white_space(*listed));
  if (value.empty()) return std::nullopt;
  return value;
}

std::optional<ResolvedHandle> resolve_github_handle_with_source(state::AppState& state,
                                                                const std::filesystem::path& root) {
  // A configured handle that breaks the login rule does not stop the search; the next source is
  // tried as if none were configured.
  if (auto configured = configured_github_handle(root); configured && is_valid_github_login(*configured)) {
    return ResolvedHandle{*configured, "config"};
  }
  // The source must be github: a cached identity from elsewhere may carry a name, but it must not
  // be reported as "gh-api".
  if (auto cached = read_cached_identity(); cached && cached->source == records::IdentitySource::github &&
                                            cached->login && is_valid_github_login(*cached->login)) {
    return ResolvedHandle{*cached->login, "gh-api"};
  }
  // user.name is often a person's full name. "Octo Dev" fails on its space and the search moves on
  // to the e-mail, while "octo-dev" is taken as the handle.
  if (auto name = git_config_value(state, root, "user.name"); name && is_valid_github_login(*name)) {
    return ResolvedHandle{*name, "git-user-name"};
  }
  // The address itself is never returned, only a login taken out of a no-reply one; any other
  // address leaves the result none.
  if (auto email = git_config_value(state, root, "user.email")) {
    if (auto login = login_from_no_reply(*email)) return ResolvedHandle{*login, "git-user-email"};
  }
  return std::nullopt;
}

// Drops the source and turns an empty search into an error, for callers that need a handle to go
// on.
Result<std::string> resolve_github_handle(state::AppState& state, const std::filesystem::path& root) {
  auto resolved = resolve_github_handle_with_source(state, root);
  if (!resolved) return fail("No GitHub handle found");
  return std::move(resolved->handle);
}

}  // namespace korvane::identity
