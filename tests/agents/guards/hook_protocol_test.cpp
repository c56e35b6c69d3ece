// What all four guards share, through the real executable: claiming, unusable
// input, the answer's exact form, and where the log goes (or does not).
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "agents/guards/design_write_guard.h"
#include "agents/guards/guard_fixture.h"
#include "agents/guards/hook_dispatch.h"

namespace korvane::guards {
namespace {

namespace fs = std::filesystem;
using testing::GuardRun;
using testing::run_guard;

class HookProtocol : public testing::GuardTest {
 protected:
  void SetUp() override {
    GuardTest::SetUp();
    folder_ = make_dir("work/.korvane/tasks/t1");
    deny_dir_ = make_dir("home/.claude/projects");
    make_dir("home/.claude/projects/key/memory");
    checkout_ = make_dir("proj/.korvane-worktrees/.review-base");
    outside_ = root_ + "/work/src/main.c";
  }

  struct RefusingCall {
    std::vector<std::string> args;
    std::string request;
    std::string path;  // as named in the request
  };

  // A call of each guard with a request it refuses.
  std::vector<RefusingCall> refusing_calls() const {
    return {
        {{"__design-write-guard", "--allow-dir", folder_}, design_write(outside_), outside_},
        {{"__memory-write-guard", "--deny-dir", deny_dir_, "--task-id", "t1"},
         design_write(deny_dir_ + "/key/memory/x.md"),
         deny_dir_ + "/key/memory/x.md"},
        {{"__taskmd-write-guard", "--task-dir", folder_, "--task-id", "t1"},
         design_write(folder_ + "/task.md"),
         folder_ + "/task.md"},
        {{"__review-read-guard", "--allow-dir", checkout_, "--review-id", "r1"},
         tool_request("Read", "file_path", outside_),
         outside_},
    };
  }

  std::string design_write(const std::string& path) const { return tool_request("Write", "file_path", path); }

  std::string folder_, deny_dir_, checkout_, outside_;
};

TEST_F(HookProtocol, UnusableInputIsAllowedByEveryGuard) {
  for (const auto& call : refusing_calls()) {
    ASSERT_FALSE(denial_reason(run(call.args, call.request)).empty()) << call.args[0];
    std::string not_utf8 = call.request;
    not_utf8.replace(not_utf8.find(call.path), call.path.size(), call.path + "\xFF");
    const std::string inputs[] = {
        "",
        "null",
        "not json",
        "[]",
        "{}",
        call.request.substr(0, call.request.size() - 1),  // cut short
        call.request + " x",                              // trailing text
        call.request + "{}",
        "\xEF\xBB\xBF" + call.request,  // byte-order mark
        not_utf8,
    };
    for (const auto& input : inputs) {
      GuardRun run = this->run(call.args, input);
      EXPECT_TRUE(run.exited_zero()) << call.args[0] << " " << input;
      EXPECT_EQ(run.out, "") << call.args[0] << " " << input;
    }
    // The request itself, followed only by JSON white space, is still refused.
    EXPECT_FALSE(denial_reason(run(call.args, call.request + " \r\n\t")).empty()) << call.args[0];
  }
}

// Members the guards do not read may nest as deep as they like: the request is still
// judged, wherever the deep member stands.
TEST_F(HookProtocol, DeeplyNestedRequestIsStillJudged) {
  const std::string deep = std::string(100'000, '[') + "{\"k\":[]}" + std::string(100'000, ']');
  for (const auto& call : refusing_calls()) {
    nlohmann::json request = nlohmann::json::parse(call.request);
    const std::string flat = request.dump();
    const std::string at_top = flat.substr(0, flat.size() - 1) + ",\"deep\":" + deep + "}";
    const std::string in_input =
        std::string(flat).replace(flat.find("\"tool_input\":{") + 14, 0, "\"deep\":" + deep + ",");
    const std::string before_name = "{\"deep\":" + deep + "," + flat.substr(1);
    for (const std::string& input : {at_top, in_input, before_name}) {
      EXPECT_FALSE(denial_reason(run(call.args, input)).empty()) << call.args[0];
    }
    // Broken deep inside, it is not JSON at all: allowed as before.
    const std::string broken = flat.substr(0, flat.size() - 1) + ",\"deep\":" + deep.substr(1) + "}";
    GuardRun run = this->run(call.args, broken);
    EXPECT_TRUE(run.exited_zero());
    EXPECT_EQ(run.out, "") << call.args[0];
  }
}

// The agent CLI may stop reading before the answer comes: the guard still exits 0.
TEST_F(HookProtocol, AnswerNobodyReadsStillEndsWithZero) {
  for (const auto& call : refusing_calls()) {
    const std::string request_file = make_file("request.json", call.request);
    const int status = testing::run_guard_unread(call.args, request_file, tmpdir_);
    ASSERT_NE(status, -1);
    EXPECT_TRUE(WIFEXITED(status)) << call.args[0] << " ended by signal "
                                   << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << call.args[0];
  }
}

TEST_F(HookProtocol, UnreadableStdinIsAllowed) {
  for (const auto& call : refusing_calls()) {
    GuardRun run = run_guard({call.args, "", tmpdir_, "", root_});  // a folder as stdin
    EXPECT_TRUE(run.exited_zero()) << call.args[0];
    EXPECT_EQ(run.out, "") << call.args[0];
  }
}

TEST_F(HookProtocol, GuardWordWithoutOptionsAllowsEverything) {
  const std::string request = design_write(outside_);
  for (const char* word :
       {"__design-write-guard", "__memory-write-guard", "__taskmd-write-guard", "__review-read-guard"}) {
    GuardRun run = this->run({word}, request);
    EXPECT_TRUE(run.exited_zero()) << word;
    EXPECT_EQ(run.out, "") << word;
  }
}

TEST_F(HookProtocol, OtherWordsAreNotClaimed) {
  const std::vector<std::vector<std::string>> calls = {
      {"korvane"},
      {"korvane", "__Design-Write-Guard", "--allow-dir", "/x"},
      {"korvane", "__design-write-guard "},
      {"korvane", "--path", "/x"},
      {"korvane", "design-write-guard"},
  };
  for (auto call : calls) {
    std::vector<char*> argv;
    for (auto& arg : call) argv.push_back(arg.data());
    argv.push_back(nullptr);
    EXPECT_FALSE(run_hook_guards(static_cast<int>(call.size()), argv.data())) << call.back();
  }
}

TEST_F(HookProtocol, AnswerIsOneCompactLineWithUtf8) {
  const std::string path = root_ + "/work/\"quoted\"\\back\tslash.c";
  GuardRun run = this->run({"__design-write-guard", "--allow-dir", folder_}, design_write(path));
  ASSERT_TRUE(run.exited_zero());
  std::string reason = design_refusal_message(path, folder_);
  std::string escaped;
  for (char c : reason) {
    if (c == '"' || c == '\\') escaped += '\\';
    if (c == '\t') {
      escaped += "\\t";
      continue;
    }
    escaped += c;
  }
  EXPECT_EQ(run.out,
            "{\"hookSpecificOutput\":{\"hookEventName\":\"PreToolUse\",\"permissionDecision\":"
            "\"deny\",\"permissionDecisionReason\":\"" +
                escaped + "\"}}\n");
  EXPECT_NE(run.out.find("\xE2\x80\x94"), std::string::npos);  // the em dash, raw
}

TEST_F(HookProtocol, RepeatedAndTrailingOptions) {
  const std::string other = make_dir("work/.korvane/tasks/t2");
  const std::string inside = design_write(folder_ + "/mockup.html");
  struct Case {
    std::vector<std::string> args;
    bool refused;
  };
  const Case cases[] = {
      {{"__design-write-guard", "--allow-dir", other, "--allow-dir", folder_}, false},
      {{"__design-write-guard", "--allow-dir", folder_, "--allow-dir", other}, true},
      {{"__design-write-guard", "--allow-dir", folder_, "--allow-dir", other, "--allow-dir"}, false},
      // "--task-dir" is taken as the task id, so the task folder is unset.
      {{"__taskmd-write-guard", "--task-id", "--task-dir", folder_}, false},
  };
  for (const auto& c : cases) {
    const std::string input = c.args[0] == "__taskmd-write-guard" ? design_write(folder_ + "/task.md") : inside;
    GuardRun run = this->run(c.args, input);
    EXPECT_TRUE(run.exited_zero());
    EXPECT_EQ(!run.out.empty(), c.refused) << c.args.back();
  }
}

TEST_F(HookProtocol, OptionValueMayStartWithTwoHyphens) {
  make_dir("--projects/key/memory");
  GuardRun run = this->run({"__memory-write-guard", "--deny-dir", "--projects", "--task-id", "--t"},
                           design_write(root_ + "/--projects/key/memory/x.md"), root_);
  EXPECT_FALSE(denial_reason(run).empty());
  EXPECT_EQ(logged_entries(log_path("korvane-memory-guard", "--t")),
            std::vector<std::string>{"blocked\t" + root_ + "/--projects/key/memory/x.md"});
}

TEST_F(HookProtocol, LogRootIsCreatedPrivate) {
  GuardRun run = this->run({"__design-write-guard", "--allow-dir", folder_}, design_write(outside_));
  ASSERT_FALSE(denial_reason(run).empty());
  run = this->run({"__design-write-guard", "--allow-dir", folder_}, design_write(outside_ + "2"));
  ASSERT_FALSE(denial_reason(run).empty());
  EXPECT_EQ(logged_entries(log_path("korvane-design-guard", "t1")),
            (std::vector<std::string>{"blocked\t" + outside_, "blocked\t" + outside_ + "2"}));

  auto mode_of = [](const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
  };
  EXPECT_EQ(mode_of(private_root()), 0700u);
  EXPECT_EQ(mode_of(private_root() + "/korvane-design-guard"), 0700u);
  EXPECT_EQ(mode_of(private_root() + "/korvane-design-guard/t1"), 0700u);
  EXPECT_EQ(mode_of(log_path("korvane-design-guard", "t1")), 0600u);
}

TEST_F(HookProtocol, LogTroubleLosesTheLineButNotTheRefusal) {
  const std::string request = design_write(outside_);
  const std::vector<std::string> args{"__design-write-guard", "--allow-dir", folder_};
  const std::string file = make_file("plain-file");

  // TMPDIR under a plain file: the private root cannot be made.
  GuardRun run = run_guard({args, request, file + "/tmp", "", std::nullopt});
  EXPECT_FALSE(denial_reason(run).empty());

  // The guard's folder is taken by a file.
  make_file("tmp/korvane-" + std::to_string(::geteuid()) + "/korvane-design-guard");
  fs::permissions(private_root(), fs::perms::owner_all, fs::perm_options::replace);
  run = this->run(args, request);
  EXPECT_FALSE(denial_reason(run).empty());
}

TEST_F(HookProtocol, LogRootThatIsNotPrivateIsNotUsed) {
  const std::string request = design_write(outside_);
  const std::vector<std::string> args{"__design-write-guard", "--allow-dir", folder_};

  fs::create_directory(private_root());
  fs::permissions(private_root(), static_cast<fs::perms>(0755), fs::perm_options::replace);
  GuardRun run = this->run(args, request);
  EXPECT_FALSE(denial_reason(run).empty());
  EXPECT_FALSE(fs::exists(private_root() + "/korvane-design-guard"));
  EXPECT_EQ(fs::status(private_root()).permissions(), static_cast<fs::perms>(0755));
  fs::remove(private_root());

  // A link planted in the root's place, even to a private folder.
  const std::string planted = make_dir("planted");
  fs::permissions(planted, fs::perms::owner_all, fs::perm_options::replace);
  fs::create_directory_symlink(planted, private_root());
  run = this->run(args, request);
  EXPECT_FALSE(denial_reason(run).empty());
  EXPECT_TRUE(fs::is_empty(planted));
}

TEST_F(HookProtocol, LogKeyCannotLeaveTheLogRoot) {
  const std::string request = design_write(deny_dir_ + "/key/memory/x.md");
  for (const char* key : {"..", ".", "a/b", "../../escape", ""}) {
    GuardRun run = this->run({"__memory-write-guard", "--deny-dir", deny_dir_, "--task-id", key}, request);
    EXPECT_FALSE(denial_reason(run).empty()) << key;
  }
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root_)) {
    if (entry.path().filename() == "violations.log") files.push_back(entry.path());
  }
  EXPECT_EQ(files, std::vector<std::string>{});
}

TEST_F(HookProtocol, ControlCharactersStayInsideTheLogLine) {
  const std::string path = root_ + "/work/a\nforged\tline\x01.c";
  GuardRun run = this->run({"__design-write-guard", "--allow-dir", folder_}, design_write(path));
  EXPECT_EQ(denial_reason(run), design_refusal_message(path, folder_));
  EXPECT_EQ(logged_entries(log_path("korvane-design-guard", "t1")),
            std::vector<std::string>{"blocked\t" + root_ + "/work/a\\nforged\\tline\\x01.c"});
}

}  // namespace
}  // namespace korvane::guards
