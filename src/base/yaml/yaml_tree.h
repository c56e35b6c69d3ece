// YAML tree: one document of text read into an arena of nodes, with the scalar
// resolution rules every YAML record reader shares.
#pragma once

#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::yaml {

// 1-based place in the text; the column counts characters.
struct Mark {
  std::uint32_t line = 1;
  std::uint32_t column = 1;
};

struct YamlError {
  std::string message;
  std::optional<Mark> mark;
  // A tab in the indentation of the failing line, when the mark is elsewhere on it.
  std::optional<Mark> tab;
  // Where the construct being read when it failed began, when libyaml names one.
  std::optional<Mark> context_mark;
  // The message, with " (a tab)" or " (a tab at column T)" when a tab on the
  // failing line is the likely cause.
  std::string problem() const;
  // The problem, followed by " at line L column C" when the place is known.
  std::string text() const;
};

template <class T>
using YamlResult = std::expected<T, YamlError>;

enum class NodeKind { Scalar, Seq, Map };
enum class ScalarStyle { Plain, Single, Double, Literal, Folded };

struct YNode;

struct YPair {
  const YNode* key;
  const YNode* value;
};

struct YNode {
  NodeKind kind = NodeKind::Scalar;
  ScalarStyle style = ScalarStyle::Plain;  // meaningful for scalars only
  std::string tag;                         // resolved tag when one was written, else empty
  std::string text;                        // scalar text after unquoting
  std::vector<const YNode*> items;         // sequence elements in order
  std::vector<YPair> pairs;                // mapping entries in file order, duplicates kept
  Mark mark;                               // where the node starts

  bool is_scalar() const { return kind == NodeKind::Scalar; }
  bool is_seq() const { return kind == NodeKind::Seq; }
  bool is_map() const { return kind == NodeKind::Map; }
};

struct YamlLimits {
  // Nodes in the document with every alias counted as the nodes it names, so a
  // reader walking the tree can never be made to visit more than this.
  std::size_t max_nodes = 100000;
  // Nesting of sequences and mappings; reaching this level fails, as in the JSON reader.
  std::uint32_t max_depth = 128;
};

// The parsed document. Aliases point at the node of their anchor, so the tree
// is a DAG owned as a whole; it is moved, never copied.
class YamlDocument {
 public:
  YamlDocument();
  YamlDocument(YamlDocument&&) noexcept = default;
  YamlDocument& operator=(YamlDocument&&) noexcept = default;
  YamlDocument(const YamlDocument&) = delete;
  YamlDocument& operator=(const YamlDocument&) = delete;

  const YNode& root() const { return *root_; }
  // Nodes held in the arena (an alias adds none).
  std::size_t node_count() const { return nodes_->size(); }

 private:
  friend class TreeBuilder;
  std::unique_ptr<std::deque<YNode>> nodes_;
  const YNode* root_ = nullptr;
};

// Reads text holding at most one YAML document. No document at all gives an
// empty plain scalar as the root; a second document is an error.
YamlResult<YamlDocument> parse_yaml(std::string_view text, const YamlLimits& limits = {});

}  // namespace korvane::yaml
