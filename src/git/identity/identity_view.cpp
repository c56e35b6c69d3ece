// The front end's form of the builder identity.
#include "git/identity/identity_view.h"

#include <chrono>

#include <nlohmann/json.hpp>

#include "base/rfc3339_instant.h"
#include "base/time_text.h"
#include "base/codec/json_emit.h"

namespace korvane::identity {
namespace {

// An absent field becomes an explicit null, so its key is still present in the view, whereas
// identity.json leaves the key out.
nlohmann::ordered_json text_or_null(const std::optional<std::string>& text) {
  return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

// read_identity_file refuses a time that does not parse, but an identity built in memory has
// passed no such check. The current time stands in for it, so the view always has a date. The cast
// brings the parsed instant to the system clock's own precision.
std::chrono::system_clock::time_point resolved_instant(const std::string& resolved_at) {
  if (auto instant = parse_rfc3339(resolved_at))
    return std::chrono::time_point_cast<std::chrono::system_clock::duration>(*instant);
  return std::chrono::system_clock::now();
}

}  // namespace

// ordered_json keeps the keys in the order written here; a plain json object would sort them by
// name.
std::string identity_view_json(const BuilderIdentity& identity) {
  // The emitter repairs text that is not UTF-8 rather than failing.
  return to_compact_json(
      nlohmann::ordered_json{{"source", std::string(records::owner_source_text(identity.source))},
                             {"login", text_or_null(identity.login)},
                             {"displayName", identity.display_name},
                             {"email", text_or_null(identity.email)},
                             {"avatarUrl", text_or_null(identity.avatar_url)},
                             {"resolvedAt", rfc3339_offset(resolved_instant(identity.resolved_at))}});
}

}  // namespace korvane::identity
