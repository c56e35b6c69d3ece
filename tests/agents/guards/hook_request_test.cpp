// Which path a write tool's request names, and the strict reading of the request.
#include "agents/guards/hook_request.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace korvane::guards {
namespace {

TEST(HookWritePath, TakesTheToolsOwnMember) {
  struct Case {
    const char* request;
    std::optional<std::string> path;
  };
  const Case cases[] = {
      {R"({"tool_name":"Write","tool_input":{"file_path":"/a"}})", "/a"},
      {R"({"tool_name":"Edit","tool_input":{"file_path":"/a"}})", "/a"},
      {R"({"tool_name":"MultiEdit","tool_input":{"file_path":"/a"}})", "/a"},
      {R"({"tool_name":"NotebookEdit","tool_input":{"notebook_path":"/n","file_path":"/a"}})", "/n"},
      {R"({"tool_name":"NotebookEdit","tool_input":{"file_path":"/a"}})", std::nullopt},
      {R"({"tool_name":"Read","tool_input":{"file_path":"/a"}})", std::nullopt},
      {R"({"tool_name":"write","tool_input":{"file_path":"/a"}})", std::nullopt},
      {R"({"tool_name":"Write","tool_input":{"file_path":""}})", std::nullopt},
      {R"({"tool_name":"Write","tool_input":{"file_path":7}})", std::nullopt},
      {R"({"tool_name":"Write","tool_input":{}})", std::nullopt},
      {R"({"tool_name":"Write","tool_input":"/a"})", std::nullopt},
      {R"({"tool_name":"Write","file_path":"/a"})", std::nullopt},
      {R"({"tool_name":["Write"],"tool_input":{"file_path":"/a"}})", std::nullopt},
      {R"({"tool_input":{"file_path":"/a"}})", std::nullopt},
      {R"(["Write"])", std::nullopt},
      {R"(null)", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hook_write_path(nlohmann::json::parse(c.request)), c.path) << c.request;
  }
}

TEST(ParseHookRequest, WholeInputMustBeOneValue) {
  EXPECT_TRUE(parse_hook_request(" {\"a\":1} \r\n\t"));
  EXPECT_TRUE(parse_hook_request("null"));
  const char* bad[] = {"", "   ", "{\"a\":1} x", "{\"a\":1}{}", "\xEF\xBB\xBF{}", "{\"a\":\"\xFF\"}", "{'a':1}"};
  for (const char* text : bad) EXPECT_FALSE(parse_hook_request(text)) << text;
}

TEST(ParseHookRequest, ReadsTheTextMembersWhateverNestsBesideThem) {
  const std::string deep = std::string(5'000, '[') + std::string(5'000, ']');
  auto request = parse_hook_request(R"({"x":)" + deep + R"(,"tool_name":"Write","n":1,)" + R"("tool_input":{"edits":)" +
                                    deep + R"(,"file_path":"/a","inner":{"file_path":"/b"}}})");
  ASSERT_TRUE(request);
  EXPECT_EQ(*request, nlohmann::json::parse(R"({"tool_name":"Write","tool_input":{"file_path":"/a"}})"));
  EXPECT_EQ(hook_write_path(*request), "/a");

  // A repeated key keeps its last value, even one that is not read.
  EXPECT_EQ(*parse_hook_request(R"({"tool_name":"Read","tool_name":"Write"})"),
            nlohmann::json::parse(R"({"tool_name":"Write"})"));
  EXPECT_EQ(*parse_hook_request(R"({"tool_name":"Write","tool_name":["Write"]})"), nlohmann::json::object());
  EXPECT_EQ(*parse_hook_request(R"({"tool_input":{"file_path":"/a"},"tool_input":"/b"})"),
            nlohmann::json::parse(R"({"tool_input":"/b"})"));
  EXPECT_EQ(*parse_hook_request(R"([{"tool_name":"Write"}])"), nlohmann::json());

  // What is skipped must still be strict JSON.
  const std::string bad_inputs[] = {R"({"x":[1,],"tool_name":"Write"})", "{\"x\":\"\xFF\",\"tool_name\":\"Write\"}",
                                    R"({"x":)" + deep.substr(1) + "}"};
  for (const std::string& bad : bad_inputs) {
    EXPECT_FALSE(parse_hook_request(bad)) << bad.substr(0, 40);
  }
}

}  // namespace
}  // namespace korvane::guards
