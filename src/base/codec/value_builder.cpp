// Placing written values into the tree under construction.
#include "base/codec/value_builder.h"

#include <cmath>

namespace korvane::codec {

void ValueBuilder::floating(double value) {
  if (std::isfinite(value)) {
    place(value);
  } else {
    place(nullptr);  // as the text writer does
  }
}

nlohmann::json* ValueBuilder::place(nlohmann::json value) {
  if (stack_.empty()) {
    root_ = std::move(value);
    return &root_;
  }
  nlohmann::json& parent = *stack_.back();
  if (parent.is_array()) {
    auto& items = parent.get_ref<nlohmann::json::array_t&>();
    items.push_back(std::move(value));
    return &items.back();
  }
  auto& slot = parent.get_ref<nlohmann::json::object_t&>()[key_];
  slot = std::move(value);
  return &slot;
}

}  // namespace korvane::codec
