// gh, global git and the local default as sources of the builder identity.
#include "git/identity/builder_sources.h"

#include <nlohmann/json.hpp>

#include "base/time_text.h"
#include "base/utf8.h"
#include "base/codec/json_parse.h"
#include "platform/process.h"
#include "git/worktree/git_runner.h"

namespace korvane::identity {
namespace {

// A member that counts only as a non-empty string; null, another type or "" is absent.
std::optional<std::string> non_empty_text(const nlohmann::json& object, const char* key) {
  // The type test has to come before get_ref, which throws when the value is not a string. A JSON
  // null, as in "email": null, therefore ends here as absent.
  auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  const auto& text = found->get_ref<const std::string&>();
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace

BuilderIdentity local_builder_identity() {
  return {
      .source = records::IdentitySource::device_id, .display_name = "Local builder", .resolved_at = now_rfc3339_z()};
}

std::optional<BuilderIdentity> github_user_from_output(std::string_view output, std::string_view resolved_at) {
  // Checked on the raw bytes first, so that the trimming and the parser only ever see valid UTF-8.
  if (!is_valid_utf8(output)) return std::nullopt;
  const std::string_view trimmed = trim_white_space(output);
  if (trimmed.empty()) return std::nullopt;
  auto user = codec::parse_json(trimmed);
  if (!user || !user->is_object()) return std::nullopt;
  auto login = non_empty_text(*user, "login");
  if (!login) return std::nullopt;
  auto name = non_empty_text(*user, "name");
  // {"login": "octo-dev", "name": null, "email": ""} gives login and display name "octo-dev" with
  // no email. The login is the only member whose absence rejects the whole answer.
  return BuilderIdentity{
      .source = records::IdentitySource::github,
      .login = login,
      .display_name = name ? *name : *login,
      .email = non_empty_text(*user, "email"),
      .avatar_url = non_empty_text(*user, "avatar_url"),
      .resolved_at = std::string(resolved_at),
  };
}

std::optional<BuilderIdentity> fetch_github_user(std::chrono::milliseconds time_limit) {
  // The jq filter is one argument of its own, so its braces and spaces need no quoting.
  platform::ProcessCommand command{.program = "gh",
                                   .args = {"api", "user", "--jq", "{login, name, email, avatar_url}"}};
  // gh has no terminal to ask on; it must never wait for an answer.
  command.env_set = {{"GH_PROMPT_DISABLED", "1"}, {"GIT_TERMINAL_PROMPT", "0"}};
  command.time_limit = time_limit;
  auto ran = platform::run_process(command);
  // A run that could not be made and a gh that exited with failure give the same none; the output
  // is looked at only after a success.
  if (!ran || !ran->success()) return std::nullopt;
  // The clock is read once gh has finished, so the time stamped is that of the answer, not of the
  // launch.
  return github_user_from_output(ran->out, now_rfc3339_z());
}

std::optional<std::string> read_global_git_identity(std::string_view key, const worktree::GitTimeLimits& limits) {
  // With --global git reads only the user's own configuration, so a repository's user.name cannot
  // show up here and no folder is needed.
  return worktree::git_utf8_answer({.folder = {}, .args = {"config", "--global", std::string(key)}, .limits = limits});
}

}  // namespace korvane::identity
