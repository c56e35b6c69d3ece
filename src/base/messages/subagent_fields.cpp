// The sub-agent field of the guards' refusal log.
#include "base/messages/subagent_fields.h"

#include <nlohmann/json.hpp>
#include <string_view>

#include "base/utf8.h"

namespace korvane::messages {

namespace {

// Looks up one text member of the request at a time and labels the first usable one. The trimmed
// result is a view into the request's own string, so it is copied into the label before returning.
std::optional<std::string_view> trimmed_text_member(const nlohmann::json& request, std::string_view key) {
  if (!request.is_object()) return std::nullopt;
  auto it = request.find(key);
  // The type test must come first: get_ref throws when the value is not a string.
  if (it == request.end() || !it->is_string()) return std::nullopt;
  std::string_view trimmed = trim_white_space(it->get_ref<const std::string&>());
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

}  // namespace

std::optional<std::string> format_subagent_fields(const nlohmann::json& request) {
  auto name = trimmed_text_member(request, "agent_type");
  // A blank type counts as missing: agent_type "  " with agent_id "a1" gives "subagent:a1".
  if (!name) name = trimmed_text_member(request, "agent_id");
  if (!name) return std::nullopt;
  return "subagent:" + std::string(*name);
}

std::string main_agent_label() { return "main"; }

}  // namespace korvane::messages
