// Unicode lower-casing (full mapping, no locale) that remembers where each byte
// of the lowered text came from: some characters change their UTF-8 length when
// lowered (U+0130 grows, the Kelvin sign U+212A shrinks), so offsets found in
// the lowered text must be mapped back before they can point into the original.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::project_files {

struct LoweredText {
  std::string text;
  // For each byte of `text`: the original character's first byte and the byte after its last.
  std::vector<std::size_t> origin_begin;
  std::vector<std::size_t> origin_end;
};

// `original` must be valid UTF-8; each character is lowered on its own.
LoweredText lower_case_mapped(std::string_view original);

// The lowered text alone.
std::string lower_case(std::string_view original);

}  // namespace korvane::project_files
