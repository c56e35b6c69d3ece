// The embedded documents are the checked-in files, byte for byte, in the table's order,
// and the build-time hashes agree with the bytes and with the checked-in manifest.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "agent_document_text.h"
#include "agents/docs/builtin_agent_documents.h"
#include "base/digest/sha256_hex.h"
#include "support/text_files.h"

namespace korvane::agent_docs {
namespace {

using testing::agent_docs_source_dir;
using testing::lines_of;

// The documents in their fixed order.
const std::vector<std::string_view> kTableOrder{
    "product-manager.md",
    "architect.md",
    "designer.md",
    "implementer.md",
    "reviewer.md",
    "release-manager.md",
    "refactor-reviewer.md",
    "security-reviewer.md",
    "design-system-extractor.md",
    "project-profile-extractor.md",
    "task-suggester.md",
    "ops-rules-extractor.md",
    "backlog-groomer.md",
    "chat.md",
    "memory-consolidator.md",
    "matrix-curator.md",
    "review-harness.md",
    "review-security.md",
    "review-performance.md",
    "review-architecture.md",
    "review-refactor.md",
    "review-planner.md",
    "review-summary.md",
};

// name -> hash from "<hash>  <name>" lines, as sha256sum writes them.
std::map<std::string, std::string> read_manifest(std::vector<std::string>& order) {
  // Two results leave this function: the returned map for lookup by name, and `order`, which keeps
  // the sequence of lines that a sorted map loses.
  std::map<std::string, std::string> hashes;
  const std::string text = support::read_text(agent_docs_source_dir() / "SHA256SUMS");
  for (std::string_view line : lines_of(text)) {
    if (line.empty()) continue;
    // The first double space splits the line. In "ab12  chat.md" the gap is at 4, so the hash is
    // the first four characters and the name starts at 6.
    const auto gap = line.find("  ");
    if (gap == std::string_view::npos) {
      // Records a failure but goes on, so one bad line does not hide problems in the rest.
      ADD_FAILURE() << "malformed manifest line: " << line;
      continue;
    }
    // A name listed twice is appended twice here, while the map below keeps only its last hash.
    // The order comparison in the test therefore exposes duplicates.
    order.emplace_back(line.substr(gap + 2));
    hashes[std::string(line.substr(gap + 2))] = std::string(line.substr(0, gap));
  }
  return hashes;
}

TEST(EmbeddedAgentDocuments, AreTheSourceFilesInTableOrder) {
  std::vector<std::string_view> names;
  for (const BuiltinAgentDocument& document : builtin_agent_documents()) names.push_back(document.name);
  EXPECT_EQ(names, kTableOrder);

  // No document file lies in the folder without being listed, and none is listed twice.
  std::vector<std::string> on_disk;
  // The iterator does not descend into subfolders and yields entries in no specified order, which
  // is why both lists are sorted before they are compared.
  for (const auto& entry : std::filesystem::directory_iterator(agent_docs_source_dir())) {
    // Passes over other files in the folder, such as SHA256SUMS.
    if (entry.path().extension() == ".md") on_disk.push_back(entry.path().filename().string());
  }
  std::sort(on_disk.begin(), on_disk.end());
  std::vector<std::string> listed(kTableOrder.begin(), kTableOrder.end());
  std::sort(listed.begin(), listed.end());
  // Sorted vectors keep duplicates where sets would merge them, so a name listed twice makes the
  // lengths differ.
  EXPECT_EQ(on_disk, listed);
}

// Ties four things together for each document: the source file, the embedded text, the hash stored
// at build time and the manifest's hash. The digest is computed afresh here, so neither stored
// hash is checked merely against the other.
TEST(EmbeddedAgentDocuments, EqualTheirSourcesAndBothHashes) {
  std::vector<std::string> manifest_order;
  const auto manifest = read_manifest(manifest_order);
  std::vector<std::string> table_order;
  for (const BuiltinAgentDocument& document : builtin_agent_documents()) {
    SCOPED_TRACE(std::string(document.name));
    table_order.emplace_back(document.name);
    const std::string source = support::read_text(agent_docs_source_dir() / std::string(document.name));
    // Without this, an empty source and an empty embedded text would count as equal.
    EXPECT_FALSE(source.empty());
    // Comparing inside EXPECT_TRUE keeps both full texts out of the failure output.
    EXPECT_TRUE(source == document.text) << "the embedded text differs from the source file";
    const auto digest = digest::sha256_hex(document.text);
    // Must come before the digest is dereferenced; the ASSERT on the manifest entry below guards
    // its iterator in the same way.
    ASSERT_TRUE(digest.has_value());
    EXPECT_EQ(*digest, document.sha256) << "build-time hash";
    const auto listed = manifest.find(std::string(document.name));
    ASSERT_NE(listed, manifest.end()) << "not in SHA256SUMS";
    EXPECT_EQ(*digest, listed->second) << "SHA256SUMS is stale";
  }
  // The loop starts from the embedded table, so a manifest line for a document that is not
  // embedded would pass it. This comparison catches such extra lines as well as a changed order.
  EXPECT_EQ(manifest_order, table_order) << "SHA256SUMS lists the documents in the table's order";
}

}  // namespace
}  // namespace korvane::agent_docs
