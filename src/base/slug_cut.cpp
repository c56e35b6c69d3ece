// Cutting slugs to their length limit.
#include "base/slug_cut.h"

namespace korvane {

std::string cut_slug(std::string slug) {
  if (slug.size() > kSlugLimit) {
    slug.resize(kSlugLimit);
    if (const auto cut = slug.rfind('-'); cut != std::string::npos) slug.resize(cut);
  }
  while (!slug.empty() && slug.back() == '-') slug.pop_back();
  return slug.empty() ? "item" : slug;
}

}  // namespace korvane
