// The compact form followed against a text: the same punctuation as the writer's compact
// layout, and every escape and number made by the writer's own functions.
#include "base/codec/compact_form.h"

#include <charconv>

#include <nlohmann/json.hpp>

#include "base/codec/float_text.h"
#include "base/codec/json_emitter.h"
#include "base/codec/json_plain_run.h"

namespace korvane::codec {

void CompactFormCheck::start(std::string_view text) {
  text_ = text;
  at_ = 0;
  same_ = true;
  levels_.clear();
}

void CompactFormCheck::expect(std::string_view piece) {
  if (!same_) return;
  if (text_.size() - at_ < piece.size() || text_.compare(at_, piece.size(), piece) != 0) {
    same_ = false;
    return;
  }
  at_ += piece.size();
}

void CompactFormCheck::expect_string(std::string_view text) {
  if (!same_) return;
  // The common case: a text with nothing to escape stands as it is between quotes,
  // compared in place.
  if (json_plain_run(text.data(), text.data() + text.size()) == text.size()) {
    const std::size_t size = text.size() + 2;
    same_ = text_.size() - at_ >= size && text_[at_] == '"' && text_.compare(at_ + 1, text.size(), text) == 0 &&
            text_[at_ + size - 1] == '"';
    if (same_) at_ += size;
    return;
  }
  scratch_.clear();
  append_json_string(scratch_, text);
  expect(scratch_);
}

void CompactFormCheck::before_value() {
  if (levels_.empty() || !levels_.back().array) return;
  Level& level = levels_.back();
  if (!level.empty) expect(",");
  level.empty = false;
}

void CompactFormCheck::open(std::string_view bracket, bool array) {
  before_value();
  expect(bracket);
  levels_.push_back({array, true});
}

void CompactFormCheck::close(std::string_view bracket) {
  levels_.pop_back();
  expect(bracket);
}

void CompactFormCheck::begin_object() { open("{", false); }

void CompactFormCheck::key(std::string_view name) {
  Level& level = levels_.back();
  if (!level.empty) expect(",");
  level.empty = false;
  expect_string(name);
  expect(":");
}

void CompactFormCheck::end_object() { close("}"); }

void CompactFormCheck::begin_array() { open("[", true); }

void CompactFormCheck::end_array() { close("]"); }

void CompactFormCheck::null() {
  before_value();
  expect("null");
}

void CompactFormCheck::boolean(bool value) {
  before_value();
  expect(value ? "true" : "false");
}

template <class I>
void CompactFormCheck::expect_integer(I value) {
  before_value();
  char buf[24];
  const char* end = std::to_chars(buf, buf + sizeof buf, value).ptr;
  expect(std::string_view(buf, static_cast<std::size_t>(end - buf)));
}

void CompactFormCheck::integer(std::int64_t value) { expect_integer(value); }

void CompactFormCheck::unsigned_integer(std::uint64_t value) { expect_integer(value); }

void CompactFormCheck::floating(double value) {
  before_value();
  scratch_.clear();
  append_float(scratch_, value);
  expect(scratch_);
}

void CompactFormCheck::string(std::string_view text) {
  before_value();
  expect_string(text);
}

// A free value is rare in a record: written whole by the writer and compared.
void CompactFormCheck::value(const nlohmann::json& value) {
  before_value();
  JsonEmitter emitter(Layout::Compact);
  emitter.value(value);
  expect(emitter.text());
}

void CompactFormCheck::value(const nlohmann::ordered_json& value) {
  before_value();
  JsonEmitter emitter(Layout::Compact);
  emitter.value(value);
  expect(emitter.text());
}

}  // namespace korvane::codec
