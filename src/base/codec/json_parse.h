// parse_json: strict JSON text to a value tree (RFC 8259; the whole text is one value with
// only JSON white space around it; 127 levels of nesting at most; strict UTF-8; a key
// given twice in one object keeps its last value; integers that fit 64 bits stay integers).
#pragma once

#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "base/codec/codec_error.h"

namespace korvane::codec {

CodecResult<nlohmann::json> parse_json(std::string_view text);

}  // namespace korvane::codec

namespace korvane {
using codec::parse_json;
}  // namespace korvane
