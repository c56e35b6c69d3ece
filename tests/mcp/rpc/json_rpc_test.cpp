// JSON-RPC answers on the stream, byte for byte: ids, notifications, unknown
// methods, initialize, and the member order of records (declared; tool entries
// sorted) against free objects (sorted) in tool and resource results.
#include <gtest/gtest.h>

#include "mcp/rpc/server_instructions.h"
#include "server_fixture.h"

namespace korvane::mcp::testing {
namespace {

// Fixture for comparing raw answers as text. A request is posted for a client's session and its
// answer is taken from that client's stream, so a test that skips reading an answer would find it
// in place of the next one.
class JsonRpc : public ServerTest {
 protected:
  // Posts `body` for `client`'s session and gives the next answer on its stream.
  std::optional<std::string> ask(SseClient& client, std::string_view body, bool with_token = true) {
    // The post itself is answered with 202 and an empty body, whatever becomes of the request;
    // even errors arrive on the stream. Without a token an empty authorization is passed.
    auto response = post_message(port_, client.session_id(), body, with_token ? bearer() : "");
    EXPECT_EQ(response.status, 202);
    EXPECT_EQ(response.body, "");
    return client.next_message();
  }
};

TEST_F(JsonRpc, AnswersEchoIdsAndNotificationsGetNone) {
  SseClient client(port_);
  struct Case {
    const char* request;
    const char* answer;  // null: nothing on the stream
  };
  // A null id is treated like a missing one and gets no answer. A version of 1.0 is not refused,
  // method names are case-sensitive, and an object used as an id comes back with its members
  // sorted. The method notifications/initialized is answered when it carries an id, with a null
  // result.
  const Case cases[] = {
      {R"({"jsonrpc":"2.0","id":1,"method":"ping"})",
       R"({"jsonrpc":"2.0","id":1,"error":{"code":-32601,"message":"Method not found: ping"}})"},
      {R"({"jsonrpc":"2.0","method":"ping"})", nullptr},
      {R"({"jsonrpc":"2.0","id":null,"method":"ping"})", nullptr},
      {R"({"jsonrpc":"1.0","id":"abc","method":"ping"})",
       R"({"jsonrpc":"2.0","id":"abc","error":{"code":-32601,"message":"Method not found: ping"}})"},
      {R"({"jsonrpc":"2.0","id":-2.5,"method":"ping"})",
       R"({"jsonrpc":"2.0","id":-2.5,"error":{"code":-32601,"message":"Method not found: ping"}})"},
      {R"({"jsonrpc":"2.0","id":{"b":1,"a":[true]},"method":"ping"})",
       R"({"jsonrpc":"2.0","id":{"a":[true],"b":1},"error":{"code":-32601,"message":"Method not found: ping"}})"},
      {R"({"jsonrpc":"2.0","id":3,"method":"Initialize"})",
       R"({"jsonrpc":"2.0","id":3,"error":{"code":-32601,"message":"Method not found: Initialize"}})"},
      {R"({"jsonrpc":"2.0","id":4,"method":"notifications/initialized"})", R"({"jsonrpc":"2.0","id":4,"result":null})"},
      {R"({"jsonrpc":"2.0","method":"notifications/initialized"})", nullptr},
      {R"({"jsonrpc":"2.0","id":5,"method":"resources/templates/list"})",
       R"({"jsonrpc":"2.0","id":5,"error":{"code":-32601,"message":"Method not found: resources/templates/list"}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    auto response = post_message(port_, client.session_id(), c.request);
    EXPECT_EQ(response.status, 202);
    if (c.answer) {
      EXPECT_EQ(client.next_message(), c.answer);
    } else {
      // Nothing came for the notification: the next answer is the marker's.
      post_message(port_, client.session_id(), R"({"jsonrpc":"2.0","id":"marker","method":"m"})");
      EXPECT_EQ(client.next_message(),
                R"({"jsonrpc":"2.0","id":"marker","error":{"code":-32601,"message":"Method not found: m"}})");
    }
  }
}

// A number id goes back as the very text it came as: a client matches its
// answers by id, and one beyond 64 bits or written with an exponent would not
// survive a trip through a double.
TEST_F(JsonRpc, NumberIdsAreEchoedAsTheyWereWritten) {
  SseClient client(port_);
  // Values that a numeric type would alter: 18446744073709551616 is one more than 64 unsigned bits
  // hold, 9223372036854775808 one more than 64 signed bits hold, and 1e-400 is too small for a
  // double and would become 0. Others, such as 1.50 and 1E+3, keep their value but would lose
  // their spelling.
  const char* const ids[] = {"123456789012345678901234567890",
                             "-123456789012345678901234567890",
                             "18446744073709551616",
                             "9223372036854775808",
                             "1e3",
                             "1E+3",
                             "1.0",
                             "1.50",
                             "0.1",
                             "-0",
                             "0.30000000000000004",
                             "1e-400"};
  for (const char* id : ids) {
    SCOPED_TRACE(id);
    const std::string text(id);
    // An error answer, and a result answer with white space around the id.
    post_message(port_, client.session_id(), R"({"jsonrpc":"2.0","id":)" + text + R"(,"method":"ping"})");
    EXPECT_EQ(client.next_message(),
              R"({"jsonrpc":"2.0","id":)" + text + R"(,"error":{"code":-32601,"message":"Method not found: ping"}})");
    // The id stands in the middle, with blanks, a line break and a tab around it. Only the number
    // itself may be echoed, without that white space.
    post_message(port_, client.session_id(),
                 "{\"method\":\"notifications/initialized\",\"id\" : \n " + text + " \t,\"jsonrpc\":\"2.0\"}");
    EXPECT_EQ(client.next_message(), R"({"jsonrpc":"2.0","id":)" + text + R"(,"result":null})");
    // The arguments hold an id of their own, 7, which must not be taken for the id of the request.
    const auto called = post_message(
        port_, client.session_id(),
        R"({"jsonrpc":"2.0","id":)" + text + R"(,"method":"tools/call","params":{"name":"echo","arguments":{"id":7}}})",
        bearer());
    EXPECT_EQ(called.status, 202);
    auto answer = client.next_message();
    // The answer is dereferenced next, so the test has to stop here if the stream gave none.
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->starts_with(R"({"jsonrpc":"2.0","id":)" + text + R"(,"result":)")) << *answer;
  }
  // An id nested in an object is a value like any other; a plain client is answered as before.
  post_message(port_, client.session_id(), R"({"jsonrpc":"2.0","id":7,"method":"ping"})");
  EXPECT_EQ(client.next_message(),
            R"({"jsonrpc":"2.0","id":7,"error":{"code":-32601,"message":"Method not found: ping"}})");
  // The quotes are part of the id: the string "7" must not come back as the number 7 answered just
  // before.
  post_message(port_, client.session_id(), R"({"jsonrpc":"2.0","id":"7","method":"ping"})");
  EXPECT_EQ(client.next_message(),
            R"({"jsonrpc":"2.0","id":"7","error":{"code":-32601,"message":"Method not found: ping"}})");
}

// Builds the whole expected answer as text, with its members in sorted order. dump() quotes and
// escapes the instructions as JSON does. The id is fixed at 1, so the request compared with it
// must use 1 too.
std::string initialize_answer(std::string_view instructions) {
  return R"({"jsonrpc":"2.0","id":1,"result":{"capabilities":{"resources":{"listChanged":false,"subscribe":false},)"
         R"("tools":{"listChanged":false}},"instructions":)" +
         nlohmann::json(std::string(instructions)).dump() +
         R"(,"protocolVersion":"2024-11-05","serverInfo":{"name":"korvane","version":"0.1.0"}}})";
}

TEST_F(JsonRpc, InitializeGivesTheInstructionsOfTheSessionsKind) {
  // Pins the length in bytes. A change to the wording of the instructions has to come with a new
  // number here, and the same holds for the orchestrator's text below.
  ASSERT_EQ(stage_agent_instructions().size(), 1622u);
  // A builder-in-the-loop implementer ends its phases, the last one too, with a phase approval request.
  EXPECT_NE(stage_agent_instructions().find("the last one included, ends with korvane_request_phase_approval"),
            std::string_view::npos);
  ASSERT_EQ(orchestrator_instructions().size(), 1901u);
  // The client asks for protocol version 2025-11-25, yet the expected answer names 2024-11-05: the
  // server states its own version and does not echo the requested one.
  const std::string request =
      R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-11-25","capabilities":{}}})";
  struct Case {
    const char* query;
    std::string_view instructions;
  };
  // The role alone decides, with or without a stage. An empty query gets the orchestrator's text,
  // and so does AGENT in capitals, because the role is compared with regard to case.
  const Case cases[] = {
      {"role=agent&stage=scope", stage_agent_instructions()},
      {"role=agent", stage_agent_instructions()},
      {"", orchestrator_instructions()},
      {"role=orchestrator", orchestrator_instructions()},
      {"role=AGENT", orchestrator_instructions()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    // The role is part of the query that opens the stream, so each case needs a client of its own.
    SseClient client(port_, c.query);
    const std::string expected = initialize_answer(c.instructions);
    // The first request goes without a token and the second with one; both must give the same
    // text.
    EXPECT_EQ(ask(client, request, false), expected);
    EXPECT_EQ(ask(client, request, true), expected) << "a second initialize is answered the same";
  }
}

// Tool entries are the one record written in byte order of its member names, as
// the catalogue is sent: "annotations", "description", "inputSchema", "name".
TEST_F(JsonRpc, ToolEntriesAreWrittenInByteOrderOfTheirMembers) {
  SseClient client(port_);
  // The cursor is ignored: the full list comes back, with no page marker. No token is needed to
  // list the tools.
  EXPECT_EQ(ask(client, R"({"jsonrpc":"2.0","id":1,"method":"tools/list","params":{"cursor":"x"}})", false),
            R"({"jsonrpc":"2.0","id":1,"result":{"tools":[)"
            R"({"annotations":{"readOnlyHint":true},"description":"Echoes the call",)"
            R"("inputSchema":{"properties":{},"type":"object"},"name":"korvane_echo"},)"
            R"({"description":"Always fails","inputSchema":{"type":"object"},"name":"korvane_fail"}]}})");
}

TEST_F(JsonRpc, ToolResultsAreRecordsButTheErrorItemIsFree) {
  SseClient client(port_);
  // A successful item is a record and keeps its declared order, type before text. The error item
  // in the next check has text before type, which is the sorted order.
  EXPECT_EQ(ask(client,
                R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"raw","arguments":{"text":"hi"}}})"),
            R"({"jsonrpc":"2.0","id":1,"result":{"content":[{"type":"text","text":"hi"}]}})");
  EXPECT_EQ(ask(client, R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"fail"}})"),
            R"({"jsonrpc":"2.0","id":2,"result":{"content":[{"text":"boom","type":"text"}],"isError":true}})");
  // The blank at the end of the name is kept, so the name is not trimmed into a known one. An
  // unknown tool is reported as a result with isError, not as a JSON-RPC error.
  EXPECT_EQ(
      ask(client, R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"korvane_approve "}})"),
      R"({"jsonrpc":"2.0","id":3,"result":{"content":[{"text":"Tool not implemented: korvane_approve ","type":"text"}],"isError":true}})");
}

TEST_F(JsonRpc, InvalidUtf8FromAToolBecomesReplacementCharacters) {
  SseClient client(port_);
  // EF BF BD is the UTF-8 form of U+FFFD, and two of them follow the a. By default nlohmann::json
  // throws when it dumps invalid UTF-8, so a tool's bad bytes need this replacement for the client
  // to get an answer at all.
  EXPECT_EQ(
      ask(client,
          R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"raw","arguments":{"text":"a","invalid_utf8":1}}})"),
      "{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{\"content\":[{\"type\":\"text\",\"text\":"
      "\"a\xEF\xBF\xBD\xEF\xBF\xBD\"}]}}");
}

TEST_F(JsonRpc, ToolNameAndArgumentsComeFromParamsOnlyWhenItIsAnObject) {
  SseClient client(port_);
  struct Case {
    const char* params;  // the text after "params": (empty: no params)
    const char* name;
    nlohmann::json arguments;
  };
  // Params that are missing or a plain string give an empty name, as does a name that is a number.
  // Arguments are passed on as they came, even null or an array; only when they are left out does
  // an empty object stand in for them.
  const Case cases[] = {
      {"", "", nlohmann::json::object()},
      {R"("echo")", "", nlohmann::json::object()},
      {R"({"name":7,"arguments":{"a":1}})", "", {{"a", 1}}},
      {R"({"name":"echo","arguments":null})", "echo", nullptr},
      {R"({"name":"echo","arguments":[1,2]})", "echo", {1, 2}},
      {R"({"name":"echo"})", "echo", nlohmann::json::object()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.params);
    // The request is put together as text so that params can be left out entirely, which is not
    // the same as sending it as null.
    std::string request = R"({"jsonrpc":"2.0","id":1,"method":"tools/call")";
    if (*c.params) request += std::string(R"(,"params":)") + c.params;
    request += "}";
    auto answer = ask(client, request);
    ASSERT_TRUE(answer);
    // The echo tool sends back the arguments it received, so they can be compared directly. For
    // the other rows the message ends right after the colon and its blank, which shows that the
    // name arrived empty.
    if (std::string_view(c.name) == "echo") {
      EXPECT_EQ(echo_of(answer)["arguments"], c.arguments);
    } else {
      EXPECT_EQ(
          *answer,
          R"({"jsonrpc":"2.0","id":1,"result":{"content":[{"text":"Tool not implemented: ","type":"text"}],"isError":true}})");
    }
  }
}

TEST_F(JsonRpc, ResourcesListAsRecordsAndReadAsAFreeObject) {
  SseClient client(port_);
  // The list entry keeps the declared order uri, name, description, mimeType. The contents read
  // below are sorted instead: mimeType, text, uri.
  EXPECT_EQ(
      ask(client, R"({"jsonrpc":"2.0","id":1,"method":"resources/list"})", false),
      R"({"jsonrpc":"2.0","id":1,"result":{"resources":[{"uri":"korvane://x","name":"X","description":"A resource","mimeType":"text/markdown"}]}})");
  EXPECT_EQ(
      ask(client, R"({"jsonrpc":"2.0","id":2,"method":"resources/read","params":{"uri":"korvane://x"}})"),
      R"({"jsonrpc":"2.0","id":2,"result":{"contents":[{"mimeType":"text/markdown","text":"# X","uri":"korvane://x"}]}})");
  // An unknown resource is a JSON-RPC error with a code, unlike an unknown tool, which is answered
  // with a result.
  EXPECT_EQ(ask(client, R"({"jsonrpc":"2.0","id":3,"method":"resources/read","params":{"uri":"korvane://y"}})"),
            R"({"jsonrpc":"2.0","id":3,"error":{"code":-32002,"message":"Unknown resource URI: korvane://y"}})");
  // Without params the URI is taken as empty and reported as unknown, so the message ends after
  // the colon and its blank.
  EXPECT_EQ(ask(client, R"({"jsonrpc":"2.0","id":4,"method":"resources/read"})"),
            R"({"jsonrpc":"2.0","id":4,"error":{"code":-32002,"message":"Unknown resource URI: "}})");
}

}  // namespace
}  // namespace korvane::mcp::testing
