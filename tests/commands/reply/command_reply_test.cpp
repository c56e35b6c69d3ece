// The reply forms every command area answers with, the wording of a malformed
// argument object, the worker hand-off and the exception guard.
#include "commands/reply/command_reply.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/headless/headless_shell.h"

namespace korvane::commands {
namespace {

// Tests the helpers that turn a command's outcome into one reply. Each reply goes to a callback
// that writes into a local Answer, and the checks then read the success flag and the raw JSON text
// from it. The call count shows whether a reply was sent twice or not at all. The last test leaves
// replies aside and compares thread ids to see where a job ran.
struct Answer {
  int calls = 0;
  bool ok = false;
  std::string json;
};

// The returned callback holds a reference, so the Answer has to outlive it. Two recorders made
// from the same Answer add to one count, which the guard test relies on.
platform::InvokeReply recorder(Answer& answer) {
  return [&answer](bool ok, std::string json) {
    ++answer.calls;
    answer.ok = ok;
    answer.json = std::move(json);
  };
}

TEST(CommandReply, AnAreaKnowsOnlyItsOwnNames) {
  static constexpr std::string_view kNames[] = {"cancel_task", "delete_task"};
  EXPECT_TRUE(is_command_of(kNames, "delete_task"));
  EXPECT_FALSE(is_command_of(kNames, "delete"));
  // The trailing space makes this a different name: the comparison is exact, with no trimming and
  // no prefix match.
  EXPECT_FALSE(is_command_of(kNames, "cancel_task "));
  EXPECT_FALSE(is_command_of({}, "cancel_task"));
}

TEST(CommandReply, RefusalsAreJsonStringsWithTheTextEscaped) {
  Answer answer;
  reject(recorder(answer), "Task \"a\\b\" not found\n");
  EXPECT_FALSE(answer.ok);
  // The raw string holds the JSON text itself, outer quotes included. The newline at the end of
  // the message must arrive as a backslash and an n.
  EXPECT_EQ(answer.json, R"("Task \"a\\b\" not found\n")");
}

TEST(CommandReply, EachAnswerFormSendsItsValueOrTheError) {
  struct Case {
    const char* name;
    std::function<void(const platform::InvokeReply&)> send;
    bool ok;
    std::string json;
  };
  // The render row turns 7 into 7 * 6, so "42" proves the value went through the renderer. In the
  // render error row the renderer throws, so the expected "x" can come from the error alone.
  const Case cases[] = {
      {"text", [](auto& r) { answer_text(r, std::string(R"({"a":1})")); }, true, R"({"a":1})"},
      {"text error", [](auto& r) { answer_text(r, fail("no")); }, false, R"("no")"},
      {"null", [](auto& r) { answer_null(r, Result<void>{}); }, true, "null"},
      {"null error", [](auto& r) { answer_null(r, fail("gone")); }, false, R"("gone")"},
      {"json",
       [](auto& r) {
         // nlohmann's default object type sorts its keys, so b before a here is sent as a before
         // b.
         answer_json(r, nlohmann::json{{"b", 2}, {"a", nullptr}});
       },
       true, R"({"a":null,"b":2})"},
      {"json error", [](auto& r) { answer_json(r, fail("bad")); }, false, R"("bad")"},
      {"render", [](auto& r) { answer_with(r, Result<int>(7), [](int v) { return std::to_string(v * 6); }); }, true,
       "42"},
      {"render error", [](auto& r) { answer_with(r, Result<int>(fail("x")), [](int) -> std::string { throw 1; }); },
       false, R"("x")"},
  };
  for (const Case& c : cases) {
    Answer answer;
    c.send(recorder(answer));
    EXPECT_EQ(answer.calls, 1) << c.name;
    EXPECT_EQ(answer.ok, c.ok) << c.name;
    EXPECT_EQ(answer.json, c.json) << c.name;
  }
}

TEST(CommandReply, MalformedArgumentObjectsAreWordedAsEachFormSays) {
  const platform::InvokeRequest request{"do_it", "{\"id\":"};
  auto plain = codec::CommandArgs::parse(request.args_json);
  ASSERT_FALSE(plain.has_value());
  // Both wordings are taken from a direct parse of the same text, so the expected strings follow
  // the parser instead of repeating its words.
  const std::string message = plain.error().message;
  const std::string positioned = plain.error().text();
  // If the two wordings were equal, the rows below could not tell a form that uses the message
  // from one that uses the positioned text.
  ASSERT_NE(message, positioned);
  struct Case {
    ArgsErrorForm form;
    std::string expected;
  };
  const Case cases[] = {
      {ArgsErrorForm::named, "invalid args for command do_it: " + message},
      {ArgsErrorForm::named_quoted, "invalid args for command `do_it`: " + positioned},
      {ArgsErrorForm::plain, message},
      {ArgsErrorForm::positioned, positioned},
  };
  for (const Case& c : cases) {
    auto args = parse_command_args(request, c.form);
    ASSERT_FALSE(args.has_value());
    EXPECT_EQ(args.error(), c.expected);
  }
  auto good = parse_command_args({"do_it", R"({"id":"t-1"})"}, ArgsErrorForm::named);
  ASSERT_TRUE(good.has_value());
  EXPECT_EQ(codec::command_arg<std::string>(*good, "id", "do_it").value(), "t-1");
}

TEST(CommandReply, GuardTurnsErrorsAndExceptionsIntoOneRefusal) {
  Answer done;
  answer_guarded(recorder(done), [&] {
    // The body answers for itself and returns success, so the guard must add no reply of its own;
    // a second one would make the count 2.
    recorder(done)(true, "null");
    return Result<void>{};
  });
  EXPECT_EQ(done.calls, 1);
  EXPECT_TRUE(done.ok);

  Answer failed;
  answer_guarded(recorder(failed), [] { return Result<void>(fail("Task directory not found: t-1")); });
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.json, R"("Task directory not found: t-1")");

  Answer thrown;
  // The return type is spelled out because a body that just throws would be deduced as returning
  // void.
  answer_guarded(recorder(thrown), []() -> Result<void> { throw std::runtime_error("boom"); });
  EXPECT_EQ(thrown.calls, 1);
  EXPECT_FALSE(thrown.ok);
  EXPECT_EQ(thrown.json, R"("Background task panicked: boom")");
}

// A shell in shutdown: it takes no more worker tasks.
class ShutDownShell : public platform::HeadlessShell {
 public:
  Result<void> run_on_worker(std::function<void()>) override { return fail("shutting down"); }
};

TEST(CommandReply, JobsRunOnAWorkerAndInlineOnceTheShellStopsTakingWork) {
  auto shell = std::make_shared<platform::HeadlessShell>();
  const auto caller = std::this_thread::get_id();
  std::thread::id worker;
  run_on_worker_or_inline(shell, [&] { worker = std::this_thread::get_id(); });
  // The wait comes before worker is read; without it the read would race with the job's write.
  shell->wait_for_workers();
  EXPECT_NE(worker, std::thread::id());
  EXPECT_NE(worker, caller);

  std::thread::id inline_thread;
  run_on_worker_or_inline(std::make_shared<ShutDownShell>(), [&] { inline_thread = std::this_thread::get_id(); });
  // Read straight after the call with no wait, so the fallback has to finish the job before it
  // returns.
  EXPECT_EQ(inline_thread, caller);
}

}  // namespace
}  // namespace korvane::commands
