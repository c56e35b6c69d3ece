// Reading the cached builder identity.
#include "identity/identity_file.h"

#include <nlohmann/json.hpp>

#include "base/read_text_file.h"
#include "codec/json_parse.h"
#include "logging/log.h"
#include "platform/dirs.h"

namespace korvane::identity {
namespace {

constexpr std::string_view kTarget = "korvane_lib::identity";

Result<BuilderIdentity> parse_identity(std::string_view text) {
  auto parsed = codec::parse_json(text);
  if (!parsed) return fail(parsed.error().text());
  const nlohmann::json& value = *parsed;
  if (!value.is_object()) return fail("invalid type: expected struct BuilderIdentity");
  std::optional<std::string> source, display_name, resolved_at;
  BuilderIdentity identity;
  struct Key {
    const char* name;
    std::optional<std::string>* out;
    bool required;
  };
  for (const Key& key : {Key{"source", &source, true}, Key{"login", &identity.login, false},
                         Key{"display_name", &display_name, true}, Key{"email", &identity.email, false},
                         Key{"avatar_url", &identity.avatar_url, false},
                         Key{"resolved_at", &resolved_at, true}}) {
    auto found = value.find(key.name);
    if (found == value.end() || found->is_null()) {
      if (key.required) return fail(std::string("missing field `") + key.name + "`");
      continue;
    }
    if (!found->is_string()) {
      return fail(std::string("invalid type for `") + key.name + "`, expected a string");
    }
    *key.out = found->get<std::string>();
  }
  if (source == "github") {
    identity.source = records::IdentitySource::github;
  } else if (source == "git_config") {
    identity.source = records::IdentitySource::git_config;
  } else if (source == "device_id") {
    identity.source = records::IdentitySource::device_id;
  } else {
    return fail("unknown variant `" + *source + "`, expected one of `github`, `git_config`, `device_id`");
  }
  identity.display_name = std::move(*display_name);
  identity.resolved_at = std::move(*resolved_at);
  if (auto aliased = value.find("posthog_aliased"); aliased != value.end() && !aliased->is_null()) {
    if (!aliased->is_boolean()) return fail("invalid type for `posthog_aliased`, expected a boolean");
    identity.posthog_aliased = aliased->get<bool>();
  }
  return identity;
}

}  // namespace

std::optional<std::filesystem::path> identity_file_path() {
  auto home = platform::home_dir();
  if (!home) return std::nullopt;
  return *home / ".korvane" / "identity.json";
}

std::optional<BuilderIdentity> read_identity_file(const std::filesystem::path& path) {
  auto text = read_text_file(path);
  if (!text) return std::nullopt;
  auto identity = parse_identity(*text);
  if (!identity) {
    logging::log_warn(kTarget, "identity.json malformed, will re-resolve", {{"error", identity.error()}});
    return std::nullopt;
  }
  return *identity;
}

}  // namespace korvane::identity
