// Error texts of records read from YAML.
#include "records/yaml_record/yaml_record.h"

namespace korvane::records {

std::string yaml_error_text(const CodecError& error) {
  if (error.path.empty()) return error.text();
  return error.path + ": " + error.text();
}

CodecError yaml_syntax_error(const yaml::YamlError& error) {
  CodecError out{error.problem(), std::nullopt, {}};
  if (error.mark) out.pos = codec::Pos{error.mark->line, error.mark->column};
  return out;
}

}  // namespace korvane::records
