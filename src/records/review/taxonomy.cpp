// Reading and writing the review taxonomy.
#include "records/review/taxonomy.h"

#include "records/review/review.h"

namespace korvane::records {

// Makes the starting taxonomy and carries taxonomies through the codec, indented or compact.
// "Empty" still means one lens entry for each name in kReviewLenses, in that order.
Taxonomy empty_taxonomy() {
  Taxonomy taxonomy;
  for (const std::string_view lens : kReviewLenses) taxonomy.lenses.emplace_back(lens);
  return taxonomy;
}

CodecResult<Taxonomy> parse_taxonomy(std::string_view text) { return codec::from_text<Taxonomy>(text); }

std::string serialize_taxonomy(const Taxonomy& taxonomy) { return codec::to_pretty(taxonomy); }

std::string serialize_taxonomy_response(const Taxonomy& taxonomy) { return codec::to_compact(taxonomy); }

}  // namespace korvane::records
