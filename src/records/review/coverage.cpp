// Reading and writing coverage.json and the coverage reply.
#include "records/review/coverage.h"

namespace korvane::records {

CodecResult<std::vector<CoverageCell>> parse_coverage_cells(std::string_view text) {
  return codec::from_text<std::vector<CoverageCell>>(text);
}

std::string serialize_coverage_cells(const std::vector<CoverageCell>& cells) { return codec::to_pretty(cells); }

std::string serialize_coverage_cells_compact(const std::vector<CoverageCell>& cells) {
  return codec::to_compact(cells);
}

}  // namespace korvane::records
