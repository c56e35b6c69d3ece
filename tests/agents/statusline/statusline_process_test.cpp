// korvane-statusline as the agent CLI runs it: a real child process with the
// report on stdin, the context folder in its environment, nothing printed, exit 0.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/build_paths.h"
#include "base/time_text.h"
#include "agents/statusline/child_process.h"
#include "agents/statusline/context_report.h"
#include "support/folder_names.h"
#include "support/temp_folder.h"
#include "support/text_files.h"

namespace korvane::statusline {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMiB = 1'048'576;

using support::names_in;

// {"session_id":"<id>","pad":"xxx…"} padded to exactly size bytes.
std::string padded_report(const std::string& id, std::size_t size) {
  // The size must be at least the length of head plus tail, because the unsigned subtraction below
  // would wrap around for a smaller one. The id goes in unescaped, so it must need no JSON
  // escaping.
  const std::string head = R"({"session_id":")" + id + R"(","pad":")";
  const std::string tail = R"("})";
  return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

// Depth counts the object plus its arrays, so 128 gives 127 opening and 127 closing brackets. It
// must be at least 1.
std::string nested_report(int depth) {
  // The object itself is the first level.
  return R"({"session_id":"deep","x":)" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
}

class StatuslineProcess : public ::testing::Test {
 protected:
  // The fixture only names this folder and never creates it, so a test that finds it knows the
  // helper made it.
  fs::path context() const { return temp_.path() / "context"; }

  // Runs the helper with KORVANE_CONTEXT_DIR set to dir (unset when null),
  // and checks the two promises of every run: silence and exit code 0.
  void run(const std::string& input, const char* dir) {
    // run_child removes each inherited variable, so a null dir leaves the child with no
    // environment at all, while an empty dir still passes the variable with an empty value.
    std::vector<std::string> environment;
    if (dir != nullptr) environment.push_back(std::string("KORVANE_CONTEXT_DIR=") + dir);
    const auto result = korvane::testing::run_child(helper_, input, environment, temp_.path().string());
    EXPECT_TRUE(result.exited_zero()) << "exit code " << result.run.exit_code << " signal " << result.run.signal_number;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
  }
  // The temporary path lives until the end of this full expression, so the pointer stays valid for
  // the whole call.
  void run(const std::string& input) { run(input, context().c_str()); }

  // The one stored file's text, with its run time checked and swapped for "<now>".
  std::string stored(const std::string& id, std::int64_t not_before) {
    std::string text = support::read_text(context() / (id + ".json"));
    const std::string key = R"("timestamp":")";
    // The text is returned unchanged when no string timestamp is found, and the caller's
    // comparison with "<now>" then fails and shows what was stored.
    const auto at = text.find(key);
    if (at == std::string::npos) return text;
    // The stamp has a fixed width of 20 characters, as in 2024-02-29T23:59:59Z, and runs from year
    // to second, so comparing it as text below orders it by time. The lower bound holds only if
    // the caller read the clock before starting the run.
    const std::string stamp = text.substr(at + key.size(), 20);
    EXPECT_GE(stamp, format_utc_seconds(not_before));
    EXPECT_LE(stamp, format_utc_seconds(clock_unix_seconds()));
    return text.replace(at + key.size(), 20, "<now>");
  }

  support::TempFolder temp_;
  std::string helper_ = support::build_bin_dir() + "/korvane-statusline";
};

TEST_F(StatuslineProcess, StoresTheReportCompactWithSortedKeysAndItsOwnStamp) {
  const auto started = clock_unix_seconds();
  // The input is out of order on purpose. Of the two "dup" members the last one wins, and the
  // whitespace around the closing brace is accepted and dropped. Keys sort by byte value, so Z
  // (0x5A) comes before _ (0x5F) and a (0x61), and é, whose UTF-8 form starts with 0xC3, comes
  // last.
  run(R"({"timestamp":"1999-12-31T23:59:59Z","cwd":"/w","session_id":"abc-DEF_123",)"
      R"("context_window":{"used_percentage":41.5,"total_output_tokens":9,"context_window_size":200000,)"
      R"("remaining_percentage":58.5,"total_input_tokens":12},)"
      R"("list":[{"b":1,"a":2},[],{}],"dup":1,"dup":2,)"
      R"("\u00e9":0,"a":0,"_":0,"Z":0,)"
      R"("text":"caf\u00e9 \u2014 \"q\" \\ \n\t\u0001")"
      "\n\t \r}\n \n");
  EXPECT_EQ(stored("abc-DEF_123", started),
            R"({"Z":0,"_":0,"a":0,)"
            R"("context_window":{"context_window_size":200000,"remaining_percentage":58.5,)"
            R"("total_input_tokens":12,"total_output_tokens":9,"used_percentage":41.5},)"
            R"("cwd":"/w","dup":2,"list":[{"a":2,"b":1},[],{}],"session_id":"abc-DEF_123",)"
            R"("text":"café — \"q\" \\ \n\t\u0001","timestamp":"<now>","é":0})");
  EXPECT_EQ(names_in(context()), std::set<std::string>{"abc-DEF_123.json"});
}

TEST_F(StatuslineProcess, WritesNumbersBackInTheirShortestForm) {
  const auto started = clock_unix_seconds();
  // The integers sit on the 64-bit limits: d is the largest unsigned value and e the smallest
  // signed one, and both come back digit for digit. One more than d no longer fits an integer, so
  // f comes back as the floating-point 1.8446744073709552e19. The form of the input decides the
  // type: 100 stays an integer, while 1E2 becomes 100.0.
  run(R"({"session_id":"n","a":12.0,"b":1e21,"c":1.5e-7,"d":18446744073709551615,)"
      R"("e":-9223372036854775808,"f":18446744073709551616,"g":0.1,"i":100,"j":1E2})");
  EXPECT_EQ(stored("n", started), R"({"a":12.0,"b":1e21,"c":1.5e-7,"d":18446744073709551615,"e":-9223372036854775808,)"
                                  R"("f":1.8446744073709552e19,"g":0.1,"i":100,"j":100.0,"session_id":"n",)"
                                  R"("timestamp":"<now>"})");
}

TEST_F(StatuslineProcess, SessionIdsWithinTheRuleNameTheFile) {
  for (const std::string& id : {std::string(128, 'k'), std::string("-"), std::string("_a-Z9")}) {
    const auto started = clock_unix_seconds();
    run(R"({"session_id":")" + id + R"("})");
    EXPECT_EQ(stored(id, started), R"({"session_id":")" + id + R"(","timestamp":"<now>"})");
  }
  EXPECT_TRUE(fs::exists(context() / "-.json"));
}

TEST_F(StatuslineProcess, UnusableReportsWriteNothing) {
  const std::string bad_inputs[] = {
      "",
      "   \n",
      "{",
      "null",
      R"([{"session_id":"a"}])",
      R"("a")",
      R"({"session_id":42})",
      R"({"session_id":["a"]})",
      R"({"session_id":null})",
      R"({"id":"a"})",
      R"({"session_id":"a"} x)",
      R"({"session_id":"a"}{})",
      R"({"session_id":"a",})",
      "\xef\xbb\xbf{\"session_id\":\"a\"}",     // byte-order mark
      "{\"session_id\":\"a\",\"x\":\"\xff\"}",  // invalid UTF-8 in a string
      R"({"session_id":""})",
      R"({"session_id":")" + std::string(129, 'k') + R"("})",
      R"({"session_id":"."})",
      R"({"session_id":".."})",
      R"({"session_id":"a.b"})",
      R"({"session_id":"../escape"})",
      R"({"session_id":"a b"})",
      R"({"session_id":"caf\u00e9"})",
      R"({"session_id":"a\u0000"})",
      nested_report(129),
      padded_report("cut", kMiB + 1),
      padded_report("cut", 3 * kMiB),
  };
  for (const auto& input : bad_inputs) {
    run(input);
    // Stopping leaves everything as it was: not even the folder is created.
    EXPECT_FALSE(fs::exists(context())) << input.substr(0, 80);
    // A folder left by one failing input would otherwise make each later input fail as well.
    fs::remove_all(context());
  }
  // This looks at the parent of the context folder, where an id such as "../escape" would have put
  // its file.
  EXPECT_EQ(names_in(temp_.path()), std::set<std::string>{});
}

TEST_F(StatuslineProcess, ReportsUpToTheCapAndNestingLimitAreStored) {
  const std::string whole = padded_report("whole", kMiB);
  ASSERT_EQ(whole.size(), kMiB);
  run(whole);
  const std::string text = support::read_text(context() / "whole.json");
  // Sorting moves pad ahead of session_id, so the text opens with the 8 characters {"pad":" and
  // then 22 of the x's.
  EXPECT_EQ(text.substr(0, 30), R"({"pad":"xxxxxxxxxxxxxxxxxxxxxx)");
  // The input is already compact and reordering keeps its length, so the stored text grows by
  // exactly the added timestamp member and may be larger than the input cap.
  EXPECT_EQ(text.size(), kMiB + std::string(R"(,"timestamp":"2024-02-29T23:59:59Z")").size());

  run(nested_report(128));
  EXPECT_NE(support::read_text(context() / "deep.json").find(std::string(127, '[') + std::string(127, ']')),
            std::string::npos);
}

TEST_F(StatuslineProcess, ContextFolderMustBeSetValidAndUsable) {
  const std::string report = R"({"session_id":"s1"})";
  run(report, nullptr);
  run(report, "");
  // The string needs a name here because the pointer handed to run on the next line must not
  // outlive it.
  const std::string invalid = (temp_.path() / "ctx\xff").string();
  run(report, invalid.c_str());
  // An ordinary file in the way of the folder.
  { std::ofstream(temp_.path() / "blocker") << "x"; }
  const std::string under_file = (temp_.path() / "blocker" / "ctx").string();
  run(report, under_file.c_str());
  // The child also runs with this folder as its working directory, so a report written to a
  // relative path for want of a usable setting would show up in this listing.
  EXPECT_EQ(names_in(temp_.path()), std::set<std::string>{"blocker"});
}

TEST_F(StatuslineProcess, CreatesTheFolderWithItsParents) {
  const std::string deep = (temp_.path() / "a" / "b" / "c").string();
  run(R"({"session_id":"s1"})", deep.c_str());
  EXPECT_EQ(names_in(deep), std::set<std::string>{"s1.json"});
}

TEST_F(StatuslineProcess, ReplacesTheFinalFileAndKeepsItWhenReplacementFails) {
  const auto started = clock_unix_seconds();
  run(R"({"session_id":"s1","n":1})");
  run(R"({"session_id":"s1","n":2})");
  EXPECT_EQ(stored("s1", started), R"({"n":2,"session_id":"s1","timestamp":"<now>"})");
  EXPECT_EQ(names_in(context()), std::set<std::string>{"s1.json"});

  // A non-empty folder cannot be replaced by a file, whatever the user's rights.
  fs::create_directories(context() / "s2.json" / "kept");
  // The store fails here, yet run still expects exit code 0 and no output. The listing below then
  // shows that no temporary file stayed behind.
  run(R"({"session_id":"s2","n":1})");
  EXPECT_TRUE(fs::is_directory(context() / "s2.json" / "kept"));
  EXPECT_EQ(names_in(context()), (std::set<std::string>{"s1.json", "s2.json"}));
}

TEST_F(StatuslineProcess, OverlappingRunsOfOneSessionLeaveOneWholeFile) {
  std::vector<std::thread> runs;
  for (int n = 0; n < 8; ++n) {
    // The counter is captured by value because the loop changes it while earlier threads are still
    // running. Values 0 to 7 are one digit each, so each of the eight reports has the same stored
    // length.
    runs.emplace_back([this, n] { run(R"({"session_id":"s1","n":)" + std::to_string(n) + "}"); });
  }
  // All runs must end before the folder is listed, or a temporary file still in use could appear
  // in it.
  for (auto& thread : runs) thread.join();
  EXPECT_EQ(names_in(context()), std::set<std::string>{"s1.json"});
  const std::string text = support::read_text(context() / "s1.json");
  EXPECT_EQ(text.substr(0, 5), R"({"n":)");
  // Any of the runs may finish last, so the digit itself is not checked. The exact length shows
  // that no tail of another report was left behind.
  EXPECT_EQ(text.size(), std::string(R"({"n":0,"session_id":"s1","timestamp":"2024-02-29T23:59:59Z"})").size());
}

}  // namespace
}  // namespace korvane::statusline
