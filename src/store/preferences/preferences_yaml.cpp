// Reader and writer of preferences.yaml over the YAML tree and the canonical writer.
#include "store/preferences/preferences_yaml.h"

#include "base/yaml/yaml_emit.h"
#include "base/yaml/yaml_scalar.h"
#include "base/yaml/yaml_tree.h"

namespace korvane {
namespace {

using yaml::YNode;

// Turns preferences text into a record and back. Reading parses the whole text into a node tree,
// then walks the root's pairs once, filling a record that starts at its defaults. The first bad
// pair ends the walk with an error carrying that node's position, so a half-filled record is not
// returned.
std::unexpected<std::string> fail_at(const YNode& node, std::string message) {
  return fail(yaml::YamlError{std::move(message), node.mark}.text());
}

std::unexpected<std::string> invalid_type(const YNode& node, std::string_view expected) {
  return fail_at(node, "invalid type: " + yaml::describe_node(node) + ", expected " + std::string(expected));
}

}  // namespace

Result<Preferences> parse_preferences_yaml(std::string_view text) {
  auto document = yaml::parse_yaml(text);
  if (!document) return fail(document.error().text());
  const YNode& root = document->root();
  Preferences preferences;
  if (yaml::is_null(root)) return preferences;
  if (!root.is_map()) return invalid_type(root, "struct Preferences");

  // The loop assigns pair by pair, so without these flags a second `mode` would overwrite the
  // first unnoticed.
  bool seen_mode = false;
  bool seen_session_recording = false;
  for (const auto& [key, value] : root.pairs) {
    if (!key->is_scalar()) return invalid_type(*key, "field identifier");
    if (key->text == "mode") {
      if (seen_mode) return fail_at(*key, "duplicate field `mode`");
      seen_mode = true;
      if (!value->is_scalar()) return invalid_type(*value, "a string");
      // A scalar is taken by its text, whatever type it looks like: `mode: 5` gives "5". The value
      // is not compared with the known modes.
      preferences.mode = value->text;
    } else if (key->text == "session_recording") {
      if (seen_session_recording) return fail_at(*key, "duplicate field `session_recording`");
      seen_session_recording = true;
      const auto enabled = yaml::as_bool(*value);
      if (!enabled) return invalid_type(*value, "a boolean");
      preferences.session_recording = *enabled;
    }
  }
  return preferences;
}

std::string serialize_preferences_yaml(const Preferences& preferences) {
  return yaml::emit_yaml(yaml::OutNode::mapping()
                             .add("mode", yaml::OutNode::text(preferences.mode))
                             .add("session_recording", yaml::OutNode::boolean(preferences.session_recording)));
}

}  // namespace korvane
