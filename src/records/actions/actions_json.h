// ActionsJson: a task's actions.json — improvements kept exactly as found, the discussion
// threads and the scope questions. Unknown keys are dropped; scopeQuestions may be missing
// on reading and is always written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/codec/record.h"
#include "records/actions/discussion.h"

namespace korvane::records {

// The version a record created for a folder without the file holds.
inline constexpr std::uint32_t kActionsJsonVersion = 2;

struct ActionsJson {
  std::uint32_t version = kActionsJsonVersion;
  std::vector<nlohmann::json> improvements;
  std::vector<Discussion> discussions;
  std::vector<ScopeQuestion> scope_questions;
  codec::UnknownMembers unknown;  // members a newer version wrote, given back on rewriting
  bool operator==(const ActionsJson&) const = default;
};

CodecResult<ActionsJson> deserialize_actions_json(std::string_view text);
// Pretty, two-space indent, no final line break.
std::string serialize_actions_json(const ActionsJson& actions);

}  // namespace korvane::records

namespace korvane::codec {

template <>
struct Spec<records::ActionsJson> {
  static constexpr std::string_view name = "ActionsJson";
  static constexpr auto unknown = &records::ActionsJson::unknown;
  static inline const auto fields = std::tuple{
      req("version", &records::ActionsJson::version),
      req("improvements", &records::ActionsJson::improvements),
      req("discussions", &records::ActionsJson::discussions),
      dflt("scopeQuestions", &records::ActionsJson::scope_questions),
  };
};

}  // namespace korvane::codec
