// Fuzz target of the config.yaml reader: whatever the bytes, nothing may crash; a
// document that reads is a fixed point of writing and reading, validation never
// throws, and its front-end form reads back as the same stored configuration.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "store/config/config_file.h"
#include "store/config/config_input.h"
#include "store/config/config_input_convert.h"
#include "store/config/config_validate.h"

namespace {

using namespace korvane::config;

[[noreturn]] void broken(const char* what, std::string_view text) {
  std::fprintf(stderr, "invariant broken: %s\ninput (%zu bytes)\n", what, text.size());
  std::abort();
}

// JSON has no form for NaN or the infinities: a team value holding one cannot
// cross the front-end form (and NaN never equals itself).
bool comparable(const nlohmann::json& value) {
  if (value.is_number_float()) return std::isfinite(value.get<double>());
  if (!value.is_structured()) return true;
  for (const auto& item : value) {
    if (!comparable(item)) return false;
  }
  return true;
}

void check_front_end_form(const KorvaneConfig& config, std::string_view text) {
  const std::string reply = config_to_frontend_json(config);
  const auto parsed = nlohmann::json::parse(reply, nullptr, false);
  if (parsed.is_discarded()) broken("front-end form is not JSON", text);
  const auto input = write_config_argument(nlohmann::json{{"config", parsed}});
  if (!input) broken("front-end form does not read as input", text);
  KorvaneConfig expected = config;
  expected.user.reset();
  if (expected.defaults) clean_defaults(*expected.defaults);
  if (!(config_input_to_stored(*input) == expected)) broken("front-end round trip", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = parse_config_yaml(text);
  if (!parsed) return 0;
  (void)validate_config(parsed->korvane);
  const std::string written = render_config_yaml(parsed->korvane);
  const auto back = parse_config_yaml(written);
  if (!back) broken("written config did not read", text);
  if (render_config_yaml(back->korvane) != written) broken("written config is not stable", text);
  if (!parsed->korvane.team || comparable(*parsed->korvane.team)) {
    if (!(back->korvane == parsed->korvane)) broken("config round trip", text);
    check_front_end_form(parsed->korvane, text);
  }
  return 0;
}
