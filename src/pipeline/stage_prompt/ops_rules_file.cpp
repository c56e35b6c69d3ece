// Reading the operational rules file.
#include "pipeline/stage_prompt/ops_rules_file.h"

#include "base/read_text_file.h"

namespace korvane::stage_prompt {

// Reads, then decodes; failure of either step becomes nullopt, so callers cannot tell a missing
// file from a malformed one.
std::optional<OpsRulesFile> read_ops_rules_file(const std::filesystem::path& korvane_dir) {
  auto text = read_text_file(korvane_dir / "ops-rules" / "rules.json");
  if (!text) return std::nullopt;
  auto parsed = codec::from_text<OpsRulesFile>(*text);
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

}  // namespace korvane::stage_prompt
