// Walks the top-level object with the codec's own reader, so the text taken is
// the one the request decoder read, white space around it left out.
#include "mcp/rpc/number_id_text.h"

#include "base/codec/json_text_source.h"

namespace korvane::mcp {

std::optional<std::string> number_id_text(std::string_view body) {
  codec::JsonTextSource source(body);
  codec::JsonTextSource::Cursor cursor;
  if (!source.enter(codec::kAcceptObject, "object", cursor)) return std::nullopt;
  for (;;) {
    auto key = source.next_key(cursor);
    if (!key || !*key) return std::nullopt;
    const bool is_id = **key == "id";
    if (!source.colon()) return std::nullopt;
    if (is_id) {
      auto kind = source.peek();
      if (!kind || *kind != codec::Kind::Number) return std::nullopt;
      const std::size_t start = source.offset();
      if (!source.skip()) return std::nullopt;
      return std::string(body.substr(start, source.offset() - start));
    }
    if (!source.skip()) return std::nullopt;
  }
}

}  // namespace korvane::mcp
