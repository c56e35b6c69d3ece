// An agent's kept output as a replay should show it: the agent CLI draws in the
// terminal's full-screen (alternate) buffer and leaves it at its end, after which
// a terminal shows the main buffer again, empty but for the CLI's parting lines
// ("Resume this session with …"). Replayed as it was written, an agent stopped by
// a quit would show just those lines; the replay keeps the agent's last screen.
#pragma once

#include <string>
#include <string_view>

namespace korvane::pty {

// `bytes` without the resets of the alternate-buffer modes (47, 1047 and 1049 in a
// "CSI ? … l"); another mode reset in the same sequence stays. Everything else,
// a sequence cut short at the end included, is kept byte for byte.
std::string without_full_screen_exits(std::string_view bytes);

}  // namespace korvane::pty
