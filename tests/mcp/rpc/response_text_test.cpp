// An answer written with its id's own text or a result kept as text has exactly
// the bytes of the same answer written whole by the record codec, and so has
// its stream event written in pieces around a kept result; a tool's content
// placed in a result writes as the record codec writes it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "base/codec/json_emit.h"
#include "base/utf8.h"
#include "mcp/rpc/protocol_records.h"
#include "mcp/streams/sse_events.h"

namespace korvane::mcp {
namespace {

TEST(ResponseText, IdTextAndKeptResultGoWhereTheRecordPutsThem) {
  JsonRpcResponse with_result;
  with_result.id = nlohmann::json(7);
  with_result.result = nlohmann::ordered_json::parse(R"({"tools":[{"name":"b","a":[1,2.5,"\u00e9"]}],"next":null})");
  JsonRpcResponse with_null_result;
  with_null_result.id = nlohmann::json("seven");
  with_null_result.result = nlohmann::ordered_json();
  JsonRpcResponse with_error;
  with_error.id = nlohmann::json(nullptr);
  with_error.error = JsonRpcError{-32601, "Method not found: \"x\"\n", nlohmann::json{{"why", 1}}};
  JsonRpcResponse without_id;
  without_id.error = JsonRpcError{-32700, "Parse error", std::nullopt};

  for (const JsonRpcResponse* whole : {&with_result, &with_null_result, &with_error, &without_id}) {
    // Without either, the record codec writes the answer whole.
    const std::string expected = to_compact_text(*whole);
    SCOPED_TRACE(expected);
    const AnswerTextParts plain = sse_message_event(to_compact_parts(*whole));
    EXPECT_EQ(plain.body, nullptr);
    EXPECT_EQ(plain.head + plain.tail, sse_event("message", expected));
    // The id as its own text, as a request's number id comes.
    JsonRpcResponse by_id_text = *whole;
    if (whole->id) by_id_text.id_text = codec::to_compact_json(*whole->id);
    EXPECT_EQ(to_compact_text(by_id_text), expected);
    // The result as kept text, with and without the id's text.
    if (whole->result) {
      JsonRpcResponse kept = *whole;
      kept.result.reset();
      kept.result_text = std::make_shared<const std::string>(codec::to_compact_json(*whole->result));
      EXPECT_EQ(to_compact_text(kept), expected);
      // In pieces, the kept result is the shared text itself, not a copy of it.
      const AnswerTextParts parts = to_compact_parts(kept);
      EXPECT_EQ(parts.body, kept.result_text);
      EXPECT_EQ(parts.head + *parts.body + parts.tail, expected);
      const AnswerTextParts event = sse_message_event(parts);
      EXPECT_EQ(event.head + *event.body + event.tail, sse_event("message", expected));
      kept.id_text = by_id_text.id_text;
      EXPECT_EQ(to_compact_text(kept), expected);
    }
  }
}

// Text with what must be escaped, text that is not valid UTF-8 (written repaired), an
// image's data and type, and an empty text.
TEST(ResponseText, AToolsContentWritesAsTheRecordCodecWritesIt) {
  const std::pair<McpContent, std::string> cases[] = {
      {McpContent::of_text("a \"quoted\" line\n\tand \x01 a \u00e9"),
       R"({"type":"text","text":"a \"quoted\" line\n\tand \u0001 a )"
       "\u00e9"
       R"("})"},
      {McpContent::of_text("broken \xff\xfe bytes \xc3"),
       R"({"type":"text","text":")" + sanitize_utf8("broken \xff\xfe bytes \xc3") + R"("})"},
      {{"image", std::nullopt, "iVBORw0KGgo=", "image/png"},
       R"({"type":"image","data":"iVBORw0KGgo=","mimeType":"image/png"})"},
      {McpContent::of_text(""), R"({"type":"text","text":""})"},
  };
  for (const auto& [content, expected] : cases) EXPECT_EQ(codec::to_compact_json(to_ordered(content)), expected);
}

}  // namespace
}  // namespace korvane::mcp
