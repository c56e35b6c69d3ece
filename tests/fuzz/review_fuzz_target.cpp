// Fuzz target of the review records: whatever the bytes, each reader must not crash, and
// every record it accepts must write and read back to the same record, in compact and
// pretty text and through the value-tree reader.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "base/codec/record.h"
#include "records/review/coverage.h"
#include "records/review/finding.h"
#include "records/review/review.h"
#include "records/review/review_payload.h"
#include "records/review/review_plan.h"
#include "records/review/review_scope.h"
#include "records/review/taxonomy.h"
#include "records/review/taxonomy_problem.h"

namespace {

using namespace korvane;
using namespace korvane::records;

// The same bytes pass through several readers, so the record name is needed to tell which one
// broke.
[[noreturn]] void broken(const char* record, const char* what, std::string_view text) {
  std::fprintf(stderr, "invariant broken: %s: %s\ninput (%zu bytes)\n", record, what, text.size());
  std::abort();
}

// T needs operator== besides codec support. A refused text is no failure and ends the check
// quietly; from there on, each form must reproduce the first reading.
template <class T>
void round_trip(const char* record, std::string_view text) {
  const auto first = codec::from_text<T>(text);
  if (!first) return;
  // Each form is written from the first record rather than from the previous copy, so a message
  // names the form that failed.
  const auto compact = codec::from_text<T>(codec::to_compact(*first));
  if (!compact || !(*compact == *first)) broken(record, "compact text did not read back", text);
  const auto pretty = codec::from_text<T>(codec::to_pretty(*first));
  if (!pretty || !(*pretty == *first)) broken(record, "pretty text did not read back", text);
  const auto tree = codec::from_value<T>(codec::to_value(*first));
  if (!tree || !(*tree == *first)) broken(record, "value tree did not read back", text);
  // Catches a difference that the writer shows but operator== does not compare. Dereferencing
  // compact is fine here, since broken() does not return.
  if (codec::to_compact(*compact) != codec::to_compact(*first)) {
    broken(record, "compact text is not stable", text);
  }
}

}  // namespace

// Every reader gets the unchanged text, whether or not an earlier one accepted it. The order only
// decides which failure is reported first.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  round_trip<ReviewPayload>("ReviewPayload", text);
  round_trip<Review>("Review", text);
  round_trip<Finding>("Finding", text);
  round_trip<ReviewScope>("ReviewScope", text);
  // A bare list instead of a single record, which brings a top-level array under the same checks.
  round_trip<std::vector<CoverageCell>>("coverage cells", text);
  round_trip<Taxonomy>("Taxonomy", text);
  round_trip<TaxonomyProblem>("TaxonomyProblem", text);
  round_trip<ReviewPlan>("ReviewPlan", text);
  return 0;
}
