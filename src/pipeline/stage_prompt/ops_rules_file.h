// The project's operational rules file .korvane/ops-rules/rules.json as the
// stage context reads it.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "records/review/ops_rule.h"

namespace korvane::stage_prompt {

struct OpsRulesFile {
  std::vector<records::OpsRule> rules;  // file order
  bool operator==(const OpsRulesFile&) const = default;
};

// None when the file is missing, unreadable or not a valid rules file; no message.
std::optional<OpsRulesFile> read_ops_rules_file(const std::filesystem::path& korvane_dir);

}  // namespace korvane::stage_prompt

namespace korvane::codec {

template <>
struct Spec<stage_prompt::OpsRulesFile> {
  static constexpr std::string_view name = "OpsRulesFile";
  static inline const auto fields = std::tuple{
      dflt("rules", &stage_prompt::OpsRulesFile::rules),
  };
};

}  // namespace korvane::codec
