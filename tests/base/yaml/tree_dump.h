// Test helper: a one-line picture of a YAML tree, so cases compare as text.
#pragma once

#include <string>

#include "base/yaml/yaml_tree.h"

namespace korvane::yaml::testing {

// Scalars as  text  'text'  "text"  |text  >text  (line breaks as \n, tags as !tag before);
// sequences as [a, b]; mappings as {k: v, k: v}.
inline std::string dump(const YNode& node) {
  std::string out;
  if (!node.tag.empty()) out += "!" + node.tag + " ";
  switch (node.kind) {
    case NodeKind::Seq: {
      out += "[";
      for (std::size_t i = 0; i < node.items.size(); ++i) out += (i ? ", " : "") + dump(*node.items[i]);
      return out + "]";
    }
    case NodeKind::Map: {
      out += "{";
      for (std::size_t i = 0; i < node.pairs.size(); ++i)
        out += (i ? ", " : "") + dump(*node.pairs[i].key) + ": " + dump(*node.pairs[i].value);
      return out + "}";
    }
    case NodeKind::Scalar: break;
  }
  std::string text;
  for (char c : node.text) text += c == '\n' ? std::string("\\n") : std::string(1, c);
  switch (node.style) {
    case ScalarStyle::Plain: return out + text;
    case ScalarStyle::Single: return out + "'" + text + "'";
    case ScalarStyle::Double: return out + "\"" + text + "\"";
    case ScalarStyle::Literal: return out + "|" + text;
    case ScalarStyle::Folded: return out + ">" + text;
  }
  return out;
}

}  // namespace korvane::yaml::testing
