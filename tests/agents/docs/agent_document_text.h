// Reading the built-in agent documents in tests: the source folder, lines, the front
// matter, and the check that fixed fragments stand in a document in their order.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "agents/docs/builtin_agent_documents.h"
#include "support/build_paths.h"

namespace korvane::agent_docs::testing {

inline std::filesystem::path agent_docs_source_dir() {
  return std::filesystem::path(support::source_dir()) / "resources" / "agent-docs";
}

inline std::string role_of(std::string_view name) {
  return std::string(name.substr(0, name.size() - std::string_view(".md").size()));
}

inline std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// The lines outside fenced code blocks (``` fences), where headings of the document live.
inline std::vector<std::string_view> prose_lines(std::string_view text) {
  std::vector<std::string_view> kept;
  bool fenced = false;
  for (std::string_view line : lines_of(text)) {
    if (line.starts_with("```")) {
      fenced = !fenced;
      continue;
    }
    if (!fenced) kept.push_back(line);
  }
  return kept;
}

// The lines between the opening "---" line and the closing one.
inline std::vector<std::string_view> front_matter_lines(std::string_view text) {
  std::vector<std::string_view> lines = lines_of(text);
  std::vector<std::string_view> header;
  if (lines.empty() || lines[0] != "---") return header;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (lines[i] == "---") return header;
    header.push_back(lines[i]);
  }
  return {};
}

// The fixed fragments of one document: the front matter lines, the title, and the
// headings, sentences and markers in the order the document must hold them.
// A fragment that starts with '#' must be a whole line; any other may stand anywhere
// in a line. Nothing else of the prose is checked.
struct DocumentFragments {
  std::string_view role;
  std::vector<std::string_view> front_matter;
  std::string_view title;
  std::vector<std::string_view> in_order;
};

inline void expect_fragments(const DocumentFragments& expected) {
  SCOPED_TRACE(std::string(expected.role));
  const auto text = builtin_agent_document(expected.role);
  ASSERT_TRUE(text.has_value());
  const std::vector<std::string_view> header = front_matter_lines(*text);
  EXPECT_EQ(header, expected.front_matter);
  const std::string title_line = "\n---\n\n# " + std::string(expected.title) + "\n";
  EXPECT_NE(text->find(title_line), std::string_view::npos) << "title " << expected.title;

  std::size_t at = 0;
  for (std::string_view fragment : expected.in_order) {
    std::size_t found = std::string_view::npos;
    if (fragment.starts_with('#')) {
      const std::string line = "\n" + std::string(fragment) + "\n";
      const std::size_t hit = text->find(line, at == 0 ? 0 : at - 1);
      if (hit != std::string_view::npos) found = hit + 1;
    } else {
      found = text->find(fragment, at);
    }
    if (found == std::string_view::npos) {
      const bool anywhere = text->find(fragment) != std::string_view::npos;
      ADD_FAILURE() << (anywhere ? "out of order: " : "missing: ") << fragment;
      continue;
    }
    at = found + fragment.size();
  }
}

}  // namespace korvane::agent_docs::testing
