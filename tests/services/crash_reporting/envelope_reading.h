// Reading envelopes back as the service would: the header line, then per item
// its header and exactly `length` bytes of payload.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace korvane::crash_reporting::testing {

struct ReadItem {
  nlohmann::json header;
  std::string payload_text;
  nlohmann::json payload;  // null when the payload is not JSON
};

struct ReadEnvelope {
  nlohmann::json header;
  std::vector<ReadItem> items;
};

// None (with a test failure saying why) when the bytes are not an envelope.
inline std::optional<ReadEnvelope> read_envelope(std::string_view body) {
  ReadEnvelope envelope;
  auto line_end = body.find('\n');
  if (line_end == std::string_view::npos) {
    ADD_FAILURE() << "no envelope header line";
    return std::nullopt;
  }
  envelope.header = nlohmann::json::parse(body.substr(0, line_end), nullptr, false);
  if (envelope.header.is_discarded()) {
    ADD_FAILURE() << "the envelope header is not JSON";
    return std::nullopt;
  }
  std::size_t at = line_end + 1;
  while (at < body.size()) {
    line_end = body.find('\n', at);
    if (line_end == std::string_view::npos) {
      ADD_FAILURE() << "an item header without a line end";
      return std::nullopt;
    }
    ReadItem item;
    item.header = nlohmann::json::parse(body.substr(at, line_end - at), nullptr, false);
    if (item.header.is_discarded() || !item.header.contains("length")) {
      ADD_FAILURE() << "an item header without a length: " << body.substr(at, line_end - at);
      return std::nullopt;
    }
    const std::size_t length = item.header["length"].get<std::size_t>();
    at = line_end + 1;
    if (at + length > body.size()) {
      ADD_FAILURE() << "an item's length runs past the envelope";
      return std::nullopt;
    }
    item.payload_text = std::string(body.substr(at, length));
    item.payload = nlohmann::json::parse(item.payload_text, nullptr, false);
    if (item.payload.is_discarded()) item.payload = nullptr;
    at += length;
    // The separator after a payload, when there is one, must be a line feed.
    if (at < body.size()) {
      if (body[at] != '\n') {
        ADD_FAILURE() << "the payload is not followed by a line end: its length is wrong";
        return std::nullopt;
      }
      ++at;
    }
    envelope.items.push_back(std::move(item));
  }
  return envelope;
}

}  // namespace korvane::crash_reporting::testing
