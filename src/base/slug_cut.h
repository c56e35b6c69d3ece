// The length rule of the slugs in ids and file names: a slug is cut so that a long
// title or a pasted token never makes a file name the file system refuses.
#pragma once

#include <cstddef>
#include <string>

namespace korvane {

inline constexpr std::size_t kSlugLimit = 40;

// `slug` (lower-case words joined by single hyphens) at most kSlugLimit characters:
// cut at its last hyphen within the limit, or at the limit itself when one word is
// longer; "item" when nothing is left.
std::string cut_slug(std::string slug);

}  // namespace korvane
