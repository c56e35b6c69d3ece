// Building the YAML output tree of a record.
#include "records/yaml_record/yaml_builder.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "base/codec/float_text.h"

namespace korvane::records {

// Collects a stream of begin, key, value and end calls into one YAML output tree. Containers still
// being filled wait on a stack; a finished value goes through place into the innermost one, or
// becomes the root when none is open. In a mapping, key must come before its value, and each begin
// needs its end before take. Opening saves the current key, because members written inside
// overwrite it.
void YamlBuilder::open(yaml::OutNode empty) { stack_.push_back(Open{std::move(empty), key_}); }

void YamlBuilder::close() {
  Open done = std::move(stack_.back());
  // Popped before place runs, so that place finds the parent on top and not the container being
  // closed.
  stack_.pop_back();
  // After {"a": {"b": 1}} key_ is "b", yet the inner mapping belongs under "a".
  key_ = std::move(done.key);
  place(std::move(done.node));
}

void YamlBuilder::place(yaml::OutNode node) {
  if (stack_.empty()) {
    root_ = std::move(node);
    return;
  }
  yaml::OutNode& parent = stack_.back().node;
  if (parent.kind() == yaml::OutNode::Kind::Seq) {
    parent.push(std::move(node));
  } else {
    parent.add(key_, std::move(node));
  }
}

void YamlBuilder::floating(double value) {
  if (std::isnan(value)) return place(yaml::OutNode::raw(".nan"));
  if (std::isinf(value)) return place(yaml::OutNode::raw(value > 0 ? ".inf" : "-.inf"));
  // YAML 1.1 reads an exponent form as a float only with a dot and a signed
  // exponent ("1.0e+21"); "1e21" would come back as text there.
  std::string text = codec::float_text(value);
  if (const auto e = text.find('e'); e != std::string::npos) {
    // "1e21" becomes "1e+21", then "1.0e+21"; this insertion lies behind e, so the index stays
    // right for the next one.
    if (text[e + 1] != '-') text.insert(e + 1, "+");
    if (text.find('.') == std::string::npos) text.insert(e, ".0");
  }
  place(yaml::OutNode::raw(std::move(text)));
}

void YamlBuilder::value(const nlohmann::json& v) { free_value(v); }
void YamlBuilder::value(const nlohmann::ordered_json& v) { free_value(v); }

template <class J>
void YamlBuilder::free_value(const J& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null: return null();
    case nlohmann::json::value_t::boolean: return boolean(v.template get<bool>());
    case nlohmann::json::value_t::number_integer: return integer(v.template get<std::int64_t>());
    case nlohmann::json::value_t::number_unsigned: return unsigned_integer(v.template get<std::uint64_t>());
    case nlohmann::json::value_t::number_float: return floating(v.template get<double>());
    case nlohmann::json::value_t::string: return string(v.template get_ref<const std::string&>());
    case nlohmann::json::value_t::array:
      begin_array();
      for (const auto& item : v) free_value(item);
      return end_array();
    case nlohmann::json::value_t::object:
      begin_object();
      for (const auto& [name, item] : v.items()) {
        key(name);
        free_value(item);
      }
      return end_object();
    default: return null();
  }
}

yaml::OutNode YamlBuilder::take() {
  if (!root_) return yaml::OutNode::mapping();
  yaml::OutNode out = std::move(*root_);
  // A moved-from optional still holds a value, so without the reset a second take would not see an
  // empty builder.
  root_.reset();
  return out;
}

}  // namespace korvane::records
