// The words a korvane executable answers before anything else starts: the
// agent CLI's hook words, a terminal session's reaper and the run's guardian.
// The launcher answers them without loading the application library; a program
// that is its own launcher (the test bridge) answers them on the same road.
#pragma once

#include <optional>

namespace korvane::app {

// The exit code of the word argv[1] names, once answered; none when it is no such word.
std::optional<int> answer_launcher_words(int argc, char** argv);

}  // namespace korvane::app
