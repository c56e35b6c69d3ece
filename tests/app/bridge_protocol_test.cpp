// The bridge's message forms and the window's navigation rules.
#include "platform/gtk/bridge_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/gtk/navigation_policy.h"

namespace korvane::platform {
namespace {

// The args reach the parser either as a JSON object or as text that holds one, and both forms come
// out as an object: the text {"a":1} is decoded a second time into {a: 1}.
TEST(BridgeMessages, PageMessagesAreReadOrRefused) {
  auto full = bridge::parse_page_message(R"({"token":"t","id":7,"cmd":"list_tasks","args":"{\"a\":1}"})");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->token, "t");
  EXPECT_EQ(full->id, 7);
  EXPECT_EQ(full->command, "list_tasks");
  EXPECT_EQ(full->args, nlohmann::json({{"a", 1}}));
  auto object_args = bridge::parse_page_message(R"({"token":"t","id":"x","cmd":"c","args":{"b":[]}})");
  ASSERT_TRUE(object_args);
  EXPECT_EQ(object_args->args, nlohmann::json({{"b", nlohmann::json::array()}}));
  // Only the token and the args may be left out. A missing token reads as the empty string, so a
  // successful parse says nothing about whether the token is the right one: the parser is handed
  // only the message.
  auto no_args = bridge::parse_page_message(R"({"id":1,"cmd":"c"})");
  ASSERT_TRUE(no_args);
  EXPECT_EQ(no_args->token, "");
  EXPECT_EQ(no_args->args, nlohmann::json::object());
  // An id has to be an integer or a string, so 1.5 is refused where 7 and "x" pass. Args given as
  // text must decode to an object: "[1]" is valid JSON and still refused.
  for (const char* bad :
       {"[]", "{\"cmd\":\"c\"}", "{\"id\":1}", "{\"id\":1.5,\"cmd\":\"c\"}",
        "{\"id\":1,\"cmd\":\"c\",\"args\":\"[1]\"}", "{\"id\":1,\"cmd\":\"c\",\"args\":3}", "not json"})
    EXPECT_FALSE(bridge::parse_page_message(bad)) << bad;
}

TEST(BridgeMessages, PluginCommandsSplitIntoModuleAndCommand) {
  auto call = bridge::split_plugin_command("plugin:dialog|open");
  ASSERT_TRUE(call);
  EXPECT_EQ(call->module, "dialog");
  EXPECT_EQ(call->command, "open");
  // A name without the plugin form gives no value rather than an empty module, which lets a caller
  // tell the two kinds of command apart.
  EXPECT_FALSE(bridge::split_plugin_command("get_initial_path"));
}

TEST(BridgeMessages, ABatchIsOneJsonArrayInQueueOrder) {
  std::vector<std::string> items = {bridge::reply_item(1, true, R"({"a":"x\u2028y"})"),
                                    bridge::reply_item("s", false, R"("Command x not found")"),
                                    bridge::event_item("pty:output", "\"line\xE2\x80\xA8next\xE2\x80\xA9\""),
                                    bridge::channel_item(3, "{\"event\":\"Started\"}")};
  const std::string batch = bridge::batch_json(items);
  EXPECT_EQ(batch,
            "["
            R"({"id":1,"ok":true,"value":{"a":"x\u2028y"}},)"
            R"({"id":"s","ok":false,"error":"Command x not found"},)"
            "{\"event\":\"pty:output\",\"payload\":\"line\xE2\x80\xA8next\xE2\x80\xA9\"},"
            R"({"channel":3,"message":{"event":"Started"}}])");
  const auto parsed = nlohmann::json::parse(batch);
  ASSERT_EQ(parsed.size(), 4u);
  EXPECT_EQ(parsed[2]["payload"], "line\xE2\x80\xA8next\xE2\x80\xA9");
  // An empty queue still gives valid JSON.
  EXPECT_EQ(bridge::batch_json({}), "[]");
}

// The page is handed the batch as a UTF-8 string: a byte that is not UTF-8 is replaced, and the
// rest of the batch still arrives.
TEST(BridgeMessages, ABatchWithABadByteArrivesWithItReplaced) {
  // The literal is split after \xFF because a hex escape takes every hex digit that follows, so a
  // "b" directly behind it would become part of the escape.
  const std::string batch = bridge::batch_json({bridge::event_item("pty:output",
                                                                   "\"a\xFF"
                                                                   "b\""),
                                                bridge::reply_item(2, true, "1")});
  const auto parsed = nlohmann::json::parse(batch);
  ASSERT_EQ(parsed.size(), 2u);
  // EF BF BD is U+FFFD, the replacement character: the one bad byte turns into one such character,
  // and the letters around it stay.
  EXPECT_EQ(parsed[0]["payload"],
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(parsed[1]["value"], 1);
}

TEST(BridgeMessages, TheTokenIsRandomAndOnlyForTheAppsTopPage) {
  auto a = bridge::new_window_token();
  EXPECT_EQ(a.size(), 64u);
  EXPECT_NE(a, bridge::new_window_token());
  std::string script = bridge::bridge_script(a, {"korvane://localhost"});
  // These checks match the script's exact text, so rewording the script fails them even when it
  // behaves the same.
  EXPECT_NE(script.find("if(window.top!==window)return;"), std::string::npos);
  EXPECT_NE(script.find(R"(["korvane://localhost"].indexOf(o)<0)"), std::string::npos);
  EXPECT_NE(script.find(a), std::string::npos);
}

TEST(Navigation, OnlyTheAppLoadsWebLinksGoOutEverythingElseIsRefused) {
  const std::vector<std::string> origins = {"korvane://localhost", "http://localhost:5173"};
  // The port is part of an origin: 5173 is listed and loads, while 5174 counts as an ordinary web
  // link and goes to the browser. Scheme and host match in any letter case, but a user name before
  // a listed host is enough for a refusal.
  const std::pair<const char*, NavigationVerdict> cases[] = {
      {"korvane://localhost/index.html", NavigationVerdict::Allow},
      {"KORVANE://LOCALHOST/tasks", NavigationVerdict::Allow},
      {"http://localhost:5173/", NavigationVerdict::Allow},
      {"http://localhost:5174/", NavigationVerdict::OpenInBrowser},
      {"korvane://evil/index.html", NavigationVerdict::Refuse},
      {"korvane://user@localhost/", NavigationVerdict::Refuse},
      {"https://example.com/", NavigationVerdict::OpenInBrowser},
      {"http://example.com/x", NavigationVerdict::OpenInBrowser},
      {"about:blank", NavigationVerdict::Allow},
      {"about:srcdoc", NavigationVerdict::Allow},
      {"blob:korvane://localhost/123", NavigationVerdict::Allow},
      {"file:///etc/passwd", NavigationVerdict::Refuse},
      {"ftp://example.com/", NavigationVerdict::Refuse},
      {"javascript:alert(1)", NavigationVerdict::Refuse},
      {"", NavigationVerdict::Refuse},
  };
  for (auto [uri, verdict] : cases) EXPECT_EQ(decide_navigation(uri, origins), verdict) << uri;
}

}  // namespace
}  // namespace korvane::platform
