// Canonical YAML writer: the one block layout in which korvane writes every
// YAML file it owns (two-space indentation, list items at their key's
// indentation, no document markers, text quoted only when it must be).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/yaml/yaml_tree.h"

namespace korvane::yaml {

// A value to write. Mapping keys keep the order in which they were added.
class OutNode {
 public:
  enum class Kind { Text, Raw, Seq, Map };
  struct Entry;

  // Text that must read back as exactly this text (quoted when needed).
  static OutNode text(std::string value);
  // Written as given: the caller vouches that it is a valid plain scalar.
  static OutNode raw(std::string value);
  static OutNode null();
  static OutNode boolean(bool value);
  static OutNode integer(std::int64_t value);
  static OutNode unsigned_integer(std::uint64_t value);
  static OutNode sequence();
  static OutNode mapping();

  // Appends to a sequence; returns *this so calls chain.
  OutNode& push(OutNode item);
  // Appends a key to a mapping; returns *this so calls chain.
  OutNode& add(std::string key, OutNode value);

  Kind kind() const { return kind_; }
  const std::string& scalar() const { return scalar_; }
  const std::vector<OutNode>& items() const { return items_; }
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  explicit OutNode(Kind kind);
  Kind kind_;
  std::string scalar_;
  std::vector<OutNode> items_;
  std::vector<Entry> entries_;
};

struct OutNode::Entry {
  std::string key;
  OutNode value;
};

// Defined once Entry is complete: a node made or returned here needs the
// constructor and destructor of its vector of entries, which only a complete
// Entry gives (GCC's library lets it pass; Clang's reading does not).
inline OutNode::OutNode(Kind kind) : kind_(kind) {}
inline OutNode OutNode::null() { return raw("null"); }
inline OutNode OutNode::boolean(bool value) { return raw(value ? "true" : "false"); }

// The style in which a text value is written: plain when that reads back as the
// same text under YAML 1.1 and 1.2 readers alike, else single-quoted when it is
// printable and on one line, else a literal block when printable over several
// lines, else double-quoted with escapes.
ScalarStyle scalar_style(std::string_view text);

// The whole document, ending in a line break.
std::string emit_yaml(const OutNode& root);

}  // namespace korvane::yaml
