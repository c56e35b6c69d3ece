// Characters are lowered one at a time, so the lowered text of a path is the
// lowered text of its folder followed by that of its name, and every lowered
// byte has exactly one original character.
#include "knowledge/project_files/lowered_text.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "base/ascii_case.h"
#include "base/utf8.h"

namespace korvane::project_files {
namespace {

void append_lowered(std::string& out, char32_t code_point) {
  if (code_point < 0x80) {
    out += ascii_lower(static_cast<char>(code_point));
    return;
  }
  icu::UnicodeString character(static_cast<UChar32>(code_point));
  character.toLower(icu::Locale::getRoot());  // the same under every locale
  character.toUTF8String(out);
}

}  // namespace

LoweredText lower_case_mapped(std::string_view original) {
  LoweredText lowered;
  lowered.text.reserve(original.size());
  std::size_t pos = 0;
  while (pos < original.size()) {
    const auto decoded = decode_utf8_char(original, pos);
    const char32_t code_point = decoded ? decoded->code_point : U'\uFFFD';
    const std::size_t length = decoded ? decoded->length : 1;
    append_lowered(lowered.text, code_point);
    lowered.origin_begin.resize(lowered.text.size(), pos);
    lowered.origin_end.resize(lowered.text.size(), pos + length);
    pos += length;
  }
  return lowered;
}

std::string lower_case(std::string_view original) { return lower_case_mapped(original).text; }

}  // namespace korvane::project_files
