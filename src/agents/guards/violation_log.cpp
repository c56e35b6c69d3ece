// Appending refusal lines to the guards' violations.log files.
#include "agents/guards/violation_log.h"

#include "base/atomic_file.h"
#include "base/time_text.h"
#include "base/utf8.h"
#include "agents/guards/log_root.h"

namespace korvane::guards {

namespace {

void append_log_field(std::string& line, std::string_view field) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char c : sanitize_utf8(field)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      line += c;
    } else if (c == '\t') {
      line += "\\t";
    } else if (c == '\n') {
      line += "\\n";
    } else if (c == '\r') {
      line += "\\r";
    } else {
      line += "\\x";
      line += kHex[byte >> 4];
      line += kHex[byte & 0xF];
    }
  }
}

}  // namespace

std::string violation_line(std::string_view time, std::initializer_list<std::string_view> fields) {
  std::string line(time);
  line += "\tblocked";
  for (std::string_view field : fields) {
    line += '\t';
    append_log_field(line, field);
  }
  return line;
}

void log_violation(std::string_view guard_folder, std::string_view log_key,
                   std::initializer_list<std::string_view> fields) {
  if (!is_safe_path_component(log_key)) return;
  auto root = private_temp_root();
  if (!root) return;
  if (!ensure_private_folder(*root, guard_folder)) return;
  std::string folder = *root + "/" + std::string(guard_folder);
  if (!ensure_private_folder(folder, log_key)) return;
  const std::string file = folder + "/" + std::string(log_key) + "/violations.log";

  // One O_APPEND write per line keeps concurrent guards' lines whole; a failure is ignored.
  (void)try_append_line(file, violation_line(now_rfc3339_offset(), fields), kPrivateFileMode);
}

}  // namespace korvane::guards
