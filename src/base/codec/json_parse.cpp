// parse_json over the text reader, so values and records share one lexer and one set of
// messages.
#include "base/codec/json_parse.h"

#include <exception>

#include <nlohmann/json.hpp>

#include "base/codec/json_text_source.h"

namespace korvane::codec {

CodecResult<nlohmann::json> parse_json(std::string_view text) {
  try {
    JsonTextSource source(text);
    auto value = source.read_free();
    if (!value) return value;
    KORVANE_TRY(source.finish());
    return value;
  } catch (const std::exception& e) {
    return codec_fail(CodecError{e.what(), std::nullopt, {}});
  }
}

}  // namespace korvane::codec
