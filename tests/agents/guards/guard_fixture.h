// A scratch tree per test (work files, the child's TMPDIR) and helpers to run a
// guard over it and read what it logged.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "agents/guards/guard_process.h"

namespace korvane::guards::testing {

namespace fs = std::filesystem;

// Gives each test its own temporary tree, runs a guard against it and parses the guard's answer
// and log. SetUp creates the tree and a tmp folder inside it, which run passes to the child, so
// logs land under root_ and vanish with it in TearDown. The make_ helpers take paths relative to
// root_ and return absolute ones. A test usually builds files, sends the result of tool_request
// through run, and reads the outcome with denial_reason or logged_entries. Those two report
// malformed output as test failures themselves.
class GuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::path(::testing::TempDir()) / "korvane-guards-XXXXXX").string();
    // mkdtemp writes the final name over the six X characters, so it needs the string's own
    // writable buffer.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    // The temporary folder may itself lie behind a link. Resolving it here lets tests compare
    // their paths with ones a guard has resolved.
    root_ = fs::canonical(pattern).string();
    tmpdir_ = root_ + "/tmp";
    fs::create_directories(tmpdir_);
  }

  void TearDown() override {
    std::error_code ignored;
    // Gives the owner back full rights on the root, in case a test took them away, since removal
    // needs them. The error_code overloads keep a failed cleanup from throwing.
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(root_, ignored);
  }

  // <root>/<relative>, the folders made.
  std::string make_dir(const std::string& relative) const {
    const std::string path = root_ + "/" + relative;
    fs::create_directories(path);
    return path;
  }

  std::string make_file(const std::string& relative, const std::string& content = "x") const {
    const std::string path = root_ + "/" + relative;
    fs::create_directories(fs::path(path).parent_path());
    // The temporary stream closes at the end of this statement, so the content is on disk before
    // the path is returned.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  std::string make_link(const std::string& relative, const std::string& target) const {
    const std::string path = root_ + "/" + relative;
    fs::create_directories(fs::path(path).parent_path());
    // The target need not exist, so dangling links can be made; a link that is already there makes
    // this throw.
    fs::create_symlink(target, path);
    return path;
  }

  std::string private_root() const { return tmpdir_ + "/korvane-" + std::to_string(::geteuid()); }

  std::string log_path(const std::string& guard_folder, const std::string& key) const {
    return private_root() + "/" + guard_folder + "/" + key + "/violations.log";
  }

  static std::string read_file(const std::string& path) {
    // A file that cannot be opened reads as empty text, so logged_entries returns an empty list
    // for a log that was never written.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Lines of a violations.log with the leading time field cut off (checked on its own).
  static std::vector<std::string> logged_entries(const std::string& path);

  GuardRun run(std::vector<std::string> args, const std::string& input, const std::string& cwd = "") const {
    return run_guard({std::move(args), input, tmpdir_, cwd, std::nullopt});
  }

  static std::string tool_request(const std::string& tool, const std::string& member, const std::string& value,
                                  nlohmann::json extra = nlohmann::json::object()) {
    nlohmann::json request = {{"session_id", "s1"},
                              {"hook_event_name", "PreToolUse"},
                              {"tool_name", tool},
                              {"tool_input", {{member, value}}}};
    // Members of `extra` replace top-level ones of the same name as a whole: passing tool_input
    // drops the member set above rather than merging with it.
    request.update(extra);
    return request.dump();
  }

  // The refusal reason of a deny answer; empty (with a test failure) when the output is not one.
  static std::string denial_reason(const GuardRun& run);

  std::string root_;
  std::string tmpdir_;
};

// The time field of a log line: RFC 3339 UTC with "+00:00" and 0, 3, 6 or 9 fraction digits.
inline bool is_log_time(const std::string& text) {
  auto digits = [&](std::size_t from, std::size_t count) {
    // Checked before indexing, so callers may ask for digits past the end and simply get false.
    if (from + count > text.size()) return false;
    for (std::size_t i = from; i < from + count; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
    }
    return true;
  };
  // 25 is the shortest valid length: 19 characters up to the seconds and 6 for the offset. Testing
  // the length first keeps the fixed positions below in range.
  if (text.size() < 25 || !digits(0, 4) || text[4] != '-' || !digits(5, 2) || text[7] != '-' || !digits(8, 2) ||
      text[10] != 'T' || !digits(11, 2) || text[13] != ':' || !digits(14, 2) || text[16] != ':' || !digits(17, 2)) {
    return false;
  }
  std::size_t pos = 19;
  if (text[pos] == '.') {
    // For a fraction of .123 the count becomes 3 and pos moves from 19 to 23, where the offset
    // must begin.
    std::size_t count = 0;
    while (digits(pos + 1 + count, 1)) ++count;
    if (count != 3 && count != 6 && count != 9) return false;
    pos += 1 + count;
  }
  // Compares the whole rest, so trailing characters or a `Z` in place of the offset fail.
  return text.substr(pos) == "+00:00";
}

inline std::vector<std::string> GuardTest::logged_entries(const std::string& path) {
  std::vector<std::string> entries;
  const std::string text = read_file(path);
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) {
      ADD_FAILURE() << "log line without line feed: " << text.substr(pos);
      break;
    }
    const std::string line = text.substr(pos, end - pos);
    // Only the first tab separates the time; later tabs stay in the entry, as between blocked and
    // the path.
    const std::size_t tab = line.find('\t');
    EXPECT_TRUE(tab != std::string::npos && is_log_time(line.substr(0, tab))) << line;
    entries.push_back(tab == std::string::npos ? line : line.substr(tab + 1));
    pos = end + 1;
  }
  return entries;
}

inline std::string GuardTest::denial_reason(const GuardRun& run) {
  EXPECT_TRUE(run.exited_zero());
  // The first line feed must also be the last character, which allows exactly one line. The test
  // for empty output comes first because back() on an empty string is undefined.
  if (run.out.empty() || run.out.back() != '\n' || run.out.find('\n') != run.out.size() - 1) {
    ADD_FAILURE() << "not one line: " << run.out;
    return "";
  }
  // With exceptions turned off, invalid JSON yields a discarded value, which fails the is_object
  // test below.
  auto answer = nlohmann::json::parse(run.out, nullptr, false);
  // The exact sizes reject extra members. contains runs before the first `[]`, which would
  // otherwise insert a null for a missing key.
  if (!answer.is_object() || answer.size() != 1 || !answer.contains("hookSpecificOutput") ||
      answer["hookSpecificOutput"].size() != 3 ||
      answer["hookSpecificOutput"].value("hookEventName", "") != "PreToolUse" ||
      answer["hookSpecificOutput"].value("permissionDecision", "") != "deny") {
    ADD_FAILURE() << "not a deny answer: " << run.out;
    return "";
  }
  return answer["hookSpecificOutput"].value("permissionDecisionReason", "");
}

}  // namespace korvane::guards::testing
