// Reading the root manifests; any failure leaves that manifest absent.
#include "knowledge/project_knowledge/root_manifests.h"

#include <system_error>

#include "base/read_text_file.h"
#include "base/codec/json_parse.h"
#include "knowledge/project_knowledge/toml_document.h"

namespace korvane::project_knowledge {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Loads the manifests the detectors share, turning a failed read or parse into an empty optional
// so that callers only test for presence. TOML files end up as JSON values too, which lets the
// detectors search them with the same helpers as package.json.
std::optional<json> toml_of(const fs::path& path) {
  auto text = read_text_file(path);
  if (!text) return std::nullopt;
  auto document = parse_toml(*text);
  if (!document) return std::nullopt;
  return std::move(*document);
}

}  // namespace

RootManifests read_root_manifests(const fs::path& root) {
  RootManifests manifests{.root = root};
  manifests.package_json = read_package_json(root);
  manifests.cargo_toml = toml_of(root / "Cargo.toml");
  manifests.pyproject_toml = toml_of(root / "pyproject.toml");
  if (auto gemfile = read_text_file(root / "Gemfile")) manifests.gemfile = std::move(*gemfile);
  return manifests;
}

std::optional<json> read_package_json(const fs::path& dir) {
  auto text = read_text_file(dir / "package.json");
  if (!text) return std::nullopt;
  // Any valid JSON is accepted, a bare list or number included, so callers must check for an
  // object before looking up keys.
  auto document = codec::parse_json(*text);
  if (!document) return std::nullopt;
  return std::move(*document);
}

bool path_exists(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error);
}

}  // namespace korvane::project_knowledge
