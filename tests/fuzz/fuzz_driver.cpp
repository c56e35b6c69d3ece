// A stand-in for libFuzzer's main where the toolchain cannot build libFuzzer targets:
// replays the corpus files given, then runs random mutations of them until a time or run
// limit. Flags: -max_total_time=<seconds> -runs=<n> -seed=<n> -artifact_prefix=<path>.
// A broken invariant or a sanitizer report ends the process with a non-zero status after
// the input is written to <artifact_prefix>crash-input; without a prefix, into the
// temporary folder (never the working folder, which may be a checkout).
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#if __has_include(<sanitizer/common_interface_defs.h>)
#include <sanitizer/common_interface_defs.h>
// Marks that the header was found. Without it main leaves out the death callback, and only the
// three signal handlers save a failing input.
#define KORVANE_HAVE_SANITIZER_HOOKS 1
#endif

// Supplied by the fuzz target linked with this driver. run() ignores its result, so a target can
// report a failure only by ending the process.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

std::string g_artifact;  // set in main before any input runs
// Points at the input that run() is executing and is null between runs. It borrows the string
// rather than copying it, so the crash path needs no allocation.
const std::string* g_current = nullptr;

// Called by the sanitizer's death callback and by on_signal. Between runs there is no input to
// blame, so it returns without touching the file. A second call for the same crash truncates the
// file and writes the same bytes again.
void save_current() {
  if (g_current == nullptr) return;
  // Only async-signal-safe calls from here on.
  const int fd = ::open(g_artifact.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return;
  const char* p = g_current->data();
  std::size_t left = g_current->size();
  // write may take fewer bytes than asked: if 60 of 100 go out, p moves on by 60 and left becomes
  // 40. Zero or an error ends the loop, leaving a shortened file instead of spinning in a signal
  // handler.
  while (left > 0) {
    const ssize_t wrote = ::write(fd, p, left);
    if (wrote <= 0) break;
    p += wrote;
    left -= static_cast<std::size_t>(wrote);
  }
  ::close(fd);
  // sizeof counts the closing NUL, hence the minus one in the write below.
  static const char note[] = "fuzz: input written to ";
  (void)!::write(2, note, sizeof note - 1);
  (void)!::write(2, g_artifact.data(), g_artifact.size());
  (void)!::write(2, "\n", 1);
}

// Restores the default action and raises the same signal again, so the process still dies of the
// original signal after the input is saved.
void on_signal(int sig) {
  save_current();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

// The pointer is cleared only when the target returns. The caller must keep the string alive and
// unchanged until then, because the crash path reads it directly.
void run(const std::string& input) {
  g_current = &input;
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
  g_current = nullptr;
}

// Whole tokens reach states that single byte edits seldom hit. The quoted names match the fields
// and colors of the JSON target's Item; 4294967296 is one past the 32-bit unsigned range,
// 18446744073709551616 one past the 64-bit one, and 1e400 is beyond a double. Entries are inserted
// as C strings, so none can carry a NUL byte.
const char* const kTokens[] = {
    "{",
    "}",
    "[",
    "]",
    ",",
    ":",
    "\"",
    "\\",
    "null",
    "true",
    "false",
    "-",
    "0",
    "1e",
    "E+",
    ".",
    "\\u",
    "\\ud83d",
    "\\ude00",
    "\xC3\xA9",
    "\xFF",
    "\xED\xA0\x80",
    "\xEF\xBB\xBF",
    " ",
    "\n",
    "\t",
    "\r",
    "\f",
    "\"name\"",
    "\"count\"",
    "\"values\"",
    "\"weights\"",
    "\"color\"",
    "\"extra\"",
    "\"flag\"",
    "\"item\"",
    "\"red\"",
    "{\"blue\":null}",
    "4294967296",
    "-0",
    "18446744073709551616",
    "1e400",
    "1.5e-7",
    "[[[[[[[[",
    "]]]]]]]]",
};

// Works on its own copy, so the corpus entry stays intact, and applies one to four edits one after
// another. Every choice comes from rng, which lets a seed repeat a session with the same build and
// corpus order.
std::string mutate(std::string input, std::mt19937_64& rng) {
  // Gives an index from 0 to n - 1, and 0 for n == 0 to avoid dividing by zero. Insertions pass
  // size + 1 so that the end of the string is a possible position too.
  const auto pick = [&](std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(rng() % n); };
  const int steps = 1 + static_cast<int>(rng() % 4);
  for (int s = 0; s < steps; ++s) {
    // An empty input passes through every edit unchanged except the token insertion, which is how
    // it can grow again.
    switch (rng() % 6) {
      case 0:  // flip a bit
        if (!input.empty()) input[pick(input.size())] ^= static_cast<char>(1u << (rng() % 8));
        break;
      case 1:  // set a random byte
        if (!input.empty()) input[pick(input.size())] = static_cast<char>(rng() & 0xFF);
        break;
      case 2:  // delete a range
        if (!input.empty()) {
          const std::size_t at = pick(input.size());
          // Removes one to eight bytes without passing the end: at position 7 of 10, min(8, 3) is
          // 3, pick gives 0 to 2, and 1 to 3 bytes go.
          input.erase(at, 1 + pick(std::min<std::size_t>(8, input.size() - at)));
        }
        break;
      case 3:  // insert a token
        input.insert(pick(input.size() + 1), kTokens[pick(std::size(kTokens))]);
        break;
      case 4:  // duplicate a range
        if (!input.empty()) {
          const std::size_t at = pick(input.size());
          // substr stops at the end of the string, so the piece may be shorter than the length
          // drawn.
          const std::string piece = input.substr(at, 1 + pick(16));
          input.insert(pick(input.size() + 1), piece);
        }
        break;
      default:  // truncate
        // pick stays below the size, so at least one byte goes and the result may be empty.
        if (!input.empty()) input.resize(pick(input.size()));
        break;
    }
  }
  // Mutants can return to the corpus and be mutated again, so without this cap the growth would
  // add up from run to run.
  if (input.size() > 64 * 1024) input.resize(64 * 1024);
  return input;
}

}  // namespace

int main(int argc, char** argv) {
  long long seconds = 10;
  long long max_runs = -1;
  std::uint64_t seed = static_cast<std::uint64_t>(std::random_device{}());
  std::vector<std::string> corpus;
  {
    // The error_code form does not throw when no temporary folder is found; /tmp is used then. The
    // process id in the name keeps parallel sessions from overwriting each other's file.
    std::error_code error;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    g_artifact = ((error ? std::filesystem::path("/tmp") : temporary) /
                  ("korvane-fuzz-" + std::to_string(::getpid()) + "-crash-input"))
                     .string();
  }
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("-max_total_time=", 0) == 0) {
      // 16 is the length of the flag text before the number. atoll turns text that is no number
      // into 0, which leaves only the corpus replay.
      seconds = std::atoll(arg.c_str() + 16);
    } else if (arg.rfind("-runs=", 0) == 0) {
      max_runs = std::atoll(arg.c_str() + 6);
    } else if (arg.rfind("-seed=", 0) == 0) {
      seed = std::strtoull(arg.c_str() + 6, nullptr, 10);
    } else if (arg.rfind("-artifact_prefix=", 0) == 0) {
      // Plain joining: "out/" gives out/crash-input, while "out" gives outcrash-input.
      g_artifact = arg.substr(17) + "crash-input";
    } else if (arg.rfind("-", 0) == 0) {
      std::fprintf(stderr, "fuzz: ignoring flag %s\n", arg.c_str());
    } else {
      const std::filesystem::path path(arg);
      std::vector<std::filesystem::path> files;
      if (std::filesystem::is_directory(path)) {
        // Only regular files directly in the folder are taken; subfolders are not entered.
        for (const auto& entry : std::filesystem::directory_iterator(path)) {
          if (entry.is_regular_file()) files.push_back(entry.path());
        }
      } else {
        files.push_back(path);
      }
      for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      }
    }
  }
#ifdef KORVANE_HAVE_SANITIZER_HOOKS
  // A sanitizer can end the process without raising any of the signals below, so it needs its own
  // way to save the input.
  __sanitizer_set_death_callback(save_current);
#endif
  ::signal(SIGABRT, on_signal);
  ::signal(SIGSEGV, on_signal);
  ::signal(SIGBUS, on_signal);

  // The replay is unmutated, counts toward neither limit and finishes before the clock starts.
  for (const auto& input : corpus) run(input);
  // Added after the replay so that the modulo below never divides by zero.
  if (corpus.empty()) corpus.emplace_back("{}");

  std::mt19937_64 rng(seed);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  long long runs = 0;
  while ((max_runs < 0 || runs < max_runs) && std::chrono::steady_clock::now() < deadline) {
    // The clock is read once per 256 runs, the run limit before each one: 300 runs make a batch of
    // 256 and one of 44.
    for (int batch = 0; batch < 256 && (max_runs < 0 || runs < max_runs); ++batch, ++runs) {
      std::string input = mutate(corpus[rng() % corpus.size()], rng);
      run(input);
      // Keep some mutants as new starting points so changes can pile up.
      if (rng() % 64 == 0 && corpus.size() < 4096) corpus.push_back(std::move(input));
    }
  }
  std::fprintf(stderr, "fuzz: %lld runs, seed %llu, no failure\n", runs, static_cast<unsigned long long>(seed));
  return 0;
}
