// Taking the alternate buffer's exits out of a replay.
#include "agents/pty/full_screen_replay.h"

#include <cstddef>
#include <vector>

namespace korvane::pty {
namespace {

// Three bytes: the hex escape ends at "[", which is no hex digit.
constexpr std::string_view kPrivateModeIntro = "\x1b[?";

// Compares the whole parameter as text, so "25" or "10490" does not match.
bool alternate_buffer_mode(std::string_view mode) { return mode == "47" || mode == "1047" || mode == "1049"; }

// The sequence's parameters, kept except the alternate-buffer modes; none left: the sequence goes.
void append_kept_reset(std::string& out, std::string_view parameters) {
  std::vector<std::string_view> kept;
  // Has no end condition so that the piece after the last ";" is handled too: "1049;25" keeps "25"
  // and writes the sequence with that alone. Empty parameters give one empty mode, which is kept,
  // so such a sequence comes out unchanged.
  for (std::size_t from = 0;;) {
    const std::size_t end = parameters.find(';', from);
    const std::string_view mode = parameters.substr(from, end == std::string_view::npos ? end : end - from);
    if (!alternate_buffer_mode(mode)) kept.push_back(mode);
    if (end == std::string_view::npos) break;
    from = end + 1;
  }
  if (kept.empty()) return;
  out += kPrivateModeIntro;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += ';';
    out += kept[i];
  }
  out += 'l';
}

}  // namespace

// `copied` marks the end of the input already dealt with. With "ab", a reset of 1049 and "cd", the
// sequence starts at 2 and its "l" is at 9: "ab" is written, the reset is dropped, `copied`
// becomes 10 and the last append adds "cd".
std::string without_full_screen_exits(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t copied = 0;
  for (std::size_t at = bytes.find(kPrivateModeIntro); at != std::string_view::npos;
       at = bytes.find(kPrivateModeIntro, at + 1)) {
    const std::size_t first = at + kPrivateModeIntro.size();
    std::size_t last = first;
    while (last < bytes.size() && ((bytes[last] >= '0' && bytes[last] <= '9') || bytes[last] == ';')) ++last;
    // Leaves `copied` where it is, so a sequence that is cut short or does not end in "l" goes out
    // with the next append.
    if (last >= bytes.size() || bytes[last] != 'l') continue;
    out.append(bytes.substr(copied, at - copied));
    append_kept_reset(out, bytes.substr(first, last - first));
    copied = last + 1;
  }
  out.append(bytes.substr(copied));
  return out;
}

}  // namespace korvane::pty
