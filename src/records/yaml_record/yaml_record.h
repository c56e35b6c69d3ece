// Records as YAML: from_yaml<T> reads a record from the text of one YAML document (or from
// a node of a parsed one) with the YAML kind rules; to_yaml<T> writes it in the canonical
// YAML layout. Both use the record's one field table (codec::Spec<T>).
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "base/codec/record.h"
#include "records/yaml_record/yaml_builder.h"
#include "records/yaml_record/yaml_source.h"
#include "base/yaml/yaml_tree.h"

namespace korvane::records {

// A reading failure as one line: "<key path>: <message> at line L column C", the path
// (e.g. "korvane.linked_issues[0]") left out when the fault is at the top.
std::string yaml_error_text(const CodecError& error);

// A syntax error of the YAML text as a codec error.
CodecError yaml_syntax_error(const yaml::YamlError& error);

template <class T>
CodecResult<T> from_yaml_node(const yaml::YNode& node) {
  try {
    YamlSource source(node);
    T value{};
    KORVANE_TRY(codec::Codec<T>::read(source, value));
    return value;
  } catch (const std::exception& e) {
    return codec_fail(CodecError{e.what(), std::nullopt, {}});
  }
}

// The text holds at most one document; no document at all reads as an empty mapping.
template <class T>
CodecResult<T> from_yaml(std::string_view text, const yaml::YamlLimits& limits = {}) {
  auto document = yaml::parse_yaml(text, limits);
  if (!document) return codec_fail(yaml_syntax_error(document.error()));
  return from_yaml_node<T>(document->root());
}

template <class T>
yaml::OutNode to_yaml_tree(const T& value) {
  YamlBuilder builder;
  codec::Codec<T>::write(builder, value);
  return builder.take();
}

// The whole document, ending in a line break.
template <class T>
std::string to_yaml(const T& value) {
  return yaml::emit_yaml(to_yaml_tree(value));
}

}  // namespace korvane::records
