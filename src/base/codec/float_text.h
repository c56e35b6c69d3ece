// The one decimal form of a double: shortest digits that read back as the same value,
// always with a fraction or an exponent (12.0, 0.5, 1e21, 1.5e-7).
#pragma once

#include <string>

namespace korvane::codec {

// Appends the form of a finite value; a non-finite one appends "null".
void append_float(std::string& out, double value);

std::string float_text(double value);

}  // namespace korvane::codec
