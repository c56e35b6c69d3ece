// YAML tree: builds the node arena from libyaml's event stream, keeping the
// limits that make hostile input (deep nesting, alias bombs) cheap to refuse.
#include "base/yaml/yaml_tree.h"

#include <yaml.h>

#include <algorithm>
#include <map>
#include <new>
#include <optional>

namespace korvane::yaml {

std::string YamlError::problem() const {
  if (!tab || !mark) return message;
  if (tab->column == mark->column) return message + " (a tab)";
  return message + " (a tab at column " + std::to_string(tab->column) + ")";
}

std::string YamlError::text() const {
  if (!mark) return message;
  return problem() + " at line " + std::to_string(mark->line) + " column " + std::to_string(mark->column);
}

YamlDocument::YamlDocument() : nodes_(std::make_unique<std::deque<YNode>>()) { root_ = &nodes_->emplace_back(); }

namespace {

Mark to_mark(const yaml_mark_t& mark) {
  return Mark{static_cast<std::uint32_t>(mark.line + 1), static_cast<std::uint32_t>(mark.column + 1)};
}

// libyaml's reader reports a byte offset only; lines end at LF, CR LF or CR.
Mark mark_at_offset(std::string_view text, std::size_t offset) {
  Mark mark;
  offset = std::min(offset, text.size());
  for (std::size_t i = 0; i < offset; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n' || (c == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
      ++mark.line;
      mark.column = 1;
    } else if ((c & 0xC0) != 0x80) {
      ++mark.column;
    }
  }
  return mark;
}

std::string c_text(const yaml_char_t* text) {
  return text ? std::string(reinterpret_cast<const char*>(text)) : std::string();
}

ScalarStyle to_style(yaml_scalar_style_t style) {
  switch (style) {
    case YAML_SINGLE_QUOTED_SCALAR_STYLE: return ScalarStyle::Single;
    case YAML_DOUBLE_QUOTED_SCALAR_STYLE: return ScalarStyle::Double;
    case YAML_LITERAL_SCALAR_STYLE: return ScalarStyle::Literal;
    case YAML_FOLDED_SCALAR_STYLE: return ScalarStyle::Folded;
    default: return ScalarStyle::Plain;
  }
}

struct Parser {
  yaml_parser_t handle;
  Parser() { yaml_parser_initialize(&handle); }
  ~Parser() { yaml_parser_delete(&handle); }
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;
};

struct Event {
  yaml_event_t handle;
  bool live = false;
  ~Event() { release(); }
  void release() {
    if (live) yaml_event_delete(&handle);
    live = false;
  }
};

}  // namespace

class TreeBuilder {
 public:
  TreeBuilder(std::string_view text, const YamlLimits& limits) : text_(text), limits_(limits) {}

  YamlResult<YamlDocument> run() {
    // libyaml skips a byte-order mark itself only when it detects the encoding,
    // and then counts it as a column of the first line, so drop it here.
    if (text_.starts_with("\xEF\xBB\xBF")) text_.remove_prefix(3);
    Parser parser;
    yaml_parser_set_input_string(&parser.handle, reinterpret_cast<const unsigned char*>(text_.data()), text_.size());
    yaml_parser_set_encoding(&parser.handle, YAML_UTF8_ENCODING);
    bool seen_document = false;
    Event event;
    for (;;) {
      event.release();
      if (!yaml_parser_parse(&parser.handle, &event.handle)) return std::unexpected(parser_error(parser.handle));
      event.live = true;
      const yaml_event_t& ev = event.handle;
      switch (ev.type) {
        case YAML_STREAM_END_EVENT:
          if (document_.root_ == nullptr) document_.root_ = &document_.nodes_->emplace_back();
          return std::move(document_);
        case YAML_DOCUMENT_START_EVENT:
          if (seen_document) return fail("more than one document in the text", to_mark(ev.start_mark));
          seen_document = true;
          break;
        case YAML_ALIAS_EVENT:
          if (auto ok = alias(c_text(ev.data.alias.anchor), to_mark(ev.start_mark)); !ok)
            return std::unexpected(ok.error());
          break;
        case YAML_SCALAR_EVENT: {
          auto node = new_node(NodeKind::Scalar, ev, c_text(ev.data.scalar.tag));
          if (!node) return std::unexpected(node.error());
          (*node)->style = to_style(ev.data.scalar.style);
          (*node)->text.assign(reinterpret_cast<const char*>(ev.data.scalar.value), ev.data.scalar.length);
          const Extent extent{1, 0};
          if (ev.data.scalar.anchor) anchors_[c_text(ev.data.scalar.anchor)] = Anchored{*node, extent, true};
          attach(*node, extent);
          break;
        }
        case YAML_SEQUENCE_START_EVENT:
        case YAML_MAPPING_START_EVENT: {
          const bool is_seq = ev.type == YAML_SEQUENCE_START_EVENT;
          if (open_.size() + 1 >= limits_.max_depth) return fail("recursion limit exceeded", to_mark(ev.start_mark));
          auto node = new_node(is_seq ? NodeKind::Seq : NodeKind::Map, ev,
                               c_text(is_seq ? ev.data.sequence_start.tag : ev.data.mapping_start.tag));
          if (!node) return std::unexpected(node.error());
          std::string anchor = c_text(is_seq ? ev.data.sequence_start.anchor : ev.data.mapping_start.anchor);
          if (!anchor.empty()) anchors_[anchor] = Anchored{*node, {}, false};
          open_.push_back(Open{*node, Extent{1, 1}, std::move(anchor)});
          break;
        }
        case YAML_SEQUENCE_END_EVENT:
        case YAML_MAPPING_END_EVENT: {
          Open done = std::move(open_.back());
          open_.pop_back();
          if (!done.anchor.empty()) {
            auto& entry = anchors_[done.anchor];
            if (entry.node == done.node) entry = Anchored{done.node, done.extent, true};
          }
          attach(done.node, done.extent);
          break;
        }
        default: break;
      }
    }
  }

 private:
  // What a node costs a reader that follows every alias.
  struct Extent {
    std::size_t weight = 1;    // nodes, aliases expanded
    std::uint32_t height = 0;  // nested collection levels, this one included
  };
  struct Open {
    YNode* node;
    Extent extent;
    std::string anchor;
    const YNode* key = nullptr;
  };
  struct Anchored {
    const YNode* node = nullptr;
    Extent extent;
    bool complete = false;
  };

  static std::unexpected<YamlError> fail(std::string message, std::optional<Mark> mark) {
    return std::unexpected(YamlError{std::move(message), mark});
  }

  YamlResult<void> count(std::size_t weight, Mark mark) {
    total_ = weight > limits_.max_nodes ? limits_.max_nodes + 1 : total_ + weight;
    if (total_ > limits_.max_nodes)
      return fail("document too large: more than " + std::to_string(limits_.max_nodes) + " nodes with aliases expanded",
                  mark);
    return {};
  }

  YamlResult<YNode*> new_node(NodeKind kind, const yaml_event_t& ev, std::string tag) {
    const Mark mark = to_mark(ev.start_mark);
    if (auto ok = count(1, mark); !ok) return std::unexpected(ok.error());
    YNode& node = document_.nodes_->emplace_back();
    node.kind = kind;
    node.tag = std::move(tag);
    node.mark = mark;
    return &node;
  }

  YamlResult<void> alias(const std::string& name, Mark mark) {
    const auto found = anchors_.find(name);
    if (found == anchors_.end()) return fail("unknown anchor `" + name + "`", mark);
    const Anchored& anchored = found->second;
    if (!anchored.complete) return fail("alias `" + name + "` refers to a node that contains it", mark);
    if (open_.size() + anchored.extent.height >= limits_.max_depth) return fail("recursion limit exceeded", mark);
    if (auto ok = count(anchored.extent.weight, mark); !ok) return ok;
    attach(anchored.node, anchored.extent);
    return {};
  }

  void attach(const YNode* node, const Extent& extent) {
    if (open_.empty()) {
      document_.root_ = node;
      return;
    }
    Open& parent = open_.back();
    parent.extent.weight = std::min(parent.extent.weight + extent.weight, limits_.max_nodes + 1);
    parent.extent.height = std::max(parent.extent.height, extent.height + 1);
    if (parent.node->kind == NodeKind::Seq) {
      parent.node->items.push_back(node);
    } else if (parent.key == nullptr) {
      parent.key = node;
    } else {
      parent.node->pairs.push_back(YPair{parent.key, node});
      parent.key = nullptr;
    }
  }

  YamlError parser_error(const yaml_parser_t& parser) const {
    const std::string problem = parser.problem ? parser.problem : "malformed YAML";
    switch (parser.error) {
      case YAML_MEMORY_ERROR: return YamlError{"not enough memory to read the YAML text", std::nullopt};
      case YAML_READER_ERROR: return YamlError{problem, mark_at_offset(text_, parser.problem_offset)};
      default: {
        const Mark at = to_mark(parser.problem_mark);
        std::string message = problem;
        std::optional<Mark> context_mark;
        if (parser.context) {
          const Mark from = to_mark(parser.context_mark);
          context_mark = from;
          std::string context = parser.context;
          if (from.line != at.line || from.column != at.column)
            context += " at line " + std::to_string(from.line) + " column " + std::to_string(from.column);
          message = context + ": " + problem;
        }
        return YamlError{std::move(message), at, std::nullopt, context_mark};
      }
    }
  }

  std::string_view text_;
  YamlLimits limits_;
  YamlDocument document_{empty_document()};
  std::vector<Open> open_;
  std::map<std::string, Anchored, std::less<>> anchors_;
  std::size_t total_ = 0;

  static YamlDocument empty_document() {
    YamlDocument document;
    document.nodes_->clear();
    document.root_ = nullptr;
    return document;
  }
};

namespace {

YamlResult<YamlDocument> parse_once(std::string_view text, const YamlLimits& limits) {
  try {
    return TreeBuilder(text, limits).run();
  } catch (const std::bad_alloc&) {
    return std::unexpected(YamlError{"not enough memory to read the YAML text", std::nullopt});
  }
}

struct LineSpan {
  std::size_t begin = 0;
  std::size_t end = 0;  // before the line break
};

// Where a 1-based line stands, lines ending at LF, CR LF or CR as the marks count them.
std::optional<LineSpan> line_span(std::string_view text, std::uint32_t line) {
  std::size_t at = 0;
  for (std::uint32_t number = 1; number < line; ++number) {
    const std::size_t stop = text.find_first_of("\r\n", at);
    if (stop == std::string_view::npos) return std::nullopt;
    at = stop + (text.compare(stop, 2, "\r\n") == 0 ? 2 : 1);
  }
  const std::size_t stop = std::min(text.find_first_of("\r\n", at), text.size());
  return LineSpan{at, stop};
}

// The byte where a 1-based character column of the line starts.
std::size_t byte_at_column(std::string_view line, std::uint32_t column) {
  std::size_t at = 0;
  for (std::uint32_t counted = 1; at < line.size() && counted < column; ++counted) {
    do {
      ++at;
    } while (at < line.size() && (static_cast<unsigned char>(line[at]) & 0xC0) == 0x80);
  }
  return at;
}

constexpr std::string_view kBlockScalarContext = "while scanning a block scalar";
constexpr std::string_view kTabAsIndentation = "found a tab character where an indentation space is expected";

bool is_tab_as_indentation_in_block_scalar(const YamlError& error) {
  return error.mark && error.context_mark && error.message.starts_with(kBlockScalarContext) &&
         error.message.ends_with(kTabAsIndentation);
}

// A block scalar whose first line of text opens with spaces and then a tab: YAML 1.2
// takes the spaces for the block's indentation and the tab for its text (" \t" under
// "l: |" is "\t\n"), where libyaml, still looking for the indentation, refuses the tab.
// An indentation indicator on the block's header tells libyaml the width. It counts from
// the indentation of the node that holds the block, which a failed read does not report,
// so each width from the line's spaces down is tried: a wider one fails on this line
// again, and the first that gets past it is the block's. Past 9, the widest an indicator
// names, no width can be told apart and none is written. The header line only gains the
// digit; every other line and mark stays as it was.
std::optional<std::string> with_block_indentation(std::string_view text, const YamlError& error,
                                                  const YamlLimits& limits) {
  if (!is_tab_as_indentation_in_block_scalar(error)) return std::nullopt;
  const auto header = line_span(text, error.context_mark->line);
  const auto failing = line_span(text, error.mark->line);
  if (!header || !failing) return std::nullopt;
  const std::string_view header_line = text.substr(header->begin, header->end - header->begin);
  const std::size_t indicator = header->begin + byte_at_column(header_line, error.context_mark->column);
  if (indicator >= header->end || (text[indicator] != '|' && text[indicator] != '>')) return std::nullopt;
  for (std::size_t at = indicator + 1;
       at < header->end && (text[at] == '+' || text[at] == '-' || (text[at] >= '0' && text[at] <= '9')); ++at) {
    if (text[at] != '+' && text[at] != '-') return std::nullopt;  // the width is written already
  }
  const std::string_view line = text.substr(failing->begin, failing->end - failing->begin);
  const std::size_t spaces = std::min(line.find_first_not_of(' '), line.size());
  if (spaces == 0 || spaces >= line.size() || line[spaces] != '\t') return std::nullopt;
  for (std::size_t width = std::min<std::size_t>(spaces, 9); width >= 1; --width) {
    std::string candidate(text);
    candidate.insert(indicator + 1, 1, static_cast<char>('0' + width));
    const auto tried = parse_once(candidate, limits);
    const bool same_failure = !tried && tried.error().mark && tried.error().mark->line == error.mark->line &&
                              is_tab_as_indentation_in_block_scalar(tried.error());
    if (same_failure) continue;
    if (width == 9 && spaces > 9) return std::nullopt;
    return candidate;
  }
  return std::nullopt;
}

// An editor's leftovers that YAML 1.2 readers take but libyaml refuses: a line of
// only spaces and tabs (emptied) and tabs between a list dash and its item (made
// spaces). Only the failing line is mended, so the lines of indentation and tabs
// inside a literal block stay as they are. Marks keep their lines and columns.
bool mend_tab_line(std::string& text, std::uint32_t line) {
  const auto span = line_span(text, line);
  if (!span) return false;
  const std::string_view content = std::string_view(text).substr(span->begin, span->end - span->begin);
  if (content.find('\t') == std::string_view::npos) return false;
  if (content.find_first_not_of(" \t") == std::string_view::npos) {
    text.erase(span->begin, content.size());
    return true;
  }
  // The run of indentation and dashes that opens the line: "  -\t- \tRust".
  bool mended = false;
  bool after_dash = false;
  for (std::size_t i = span->begin; i < span->end; ++i) {
    const char c = text[i];
    if (c == '-' && (i + 1 == span->end || text[i + 1] == ' ' || text[i + 1] == '\t')) {
      after_dash = true;
    } else if (c == '\t' && after_dash) {
      text[i] = ' ';
      mended = true;
    } else if (c != ' ') {
      break;
    }
  }
  return mended;
}

// The failure with the tab that stands where it failed or in the indentation of its
// line, so the builder knows what to change even where libyaml names no tab.
YamlError naming_the_tab(YamlError error, std::string_view text) {
  if (!error.mark || error.message.find("tab character") != std::string::npos) return error;
  const auto span = line_span(text, error.mark->line);
  if (!span) return error;
  const std::string_view line = text.substr(span->begin, span->end - span->begin);
  std::size_t tab = line.find('\t');
  if (tab == std::string_view::npos) return error;
  const std::size_t at = byte_at_column(line, error.mark->column);
  if (at < line.size() && line[at] == '\t') {
    tab = at;
  } else if (tab > line.find_first_not_of(" \t")) {
    return error;
  }
  error.tab = mark_at_offset(text, span->begin + tab);
  return error;
}

}  // namespace

YamlResult<YamlDocument> parse_yaml(std::string_view text, const YamlLimits& limits) {
  auto document = parse_once(text, limits);
  if (document || !document.error().mark) return document;
  // Each mend changes one line or gives one block header its width, so the retries end
  // within the number of lines and headers.
  std::string mended(text);
  std::string_view current = text;
  while (!document && document.error().mark) {
    if (auto indented = with_block_indentation(mended, document.error(), limits)) {
      mended = std::move(*indented);
    } else if (!mend_tab_line(mended, document.error().mark->line)) {
      break;
    }
    current = mended;
    document = parse_once(current, limits);
  }
  if (document) return document;
  return std::unexpected(naming_the_tab(std::move(document).error(), current));
}

}  // namespace korvane::yaml
