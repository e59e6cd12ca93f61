#pragma once

#include <string>

namespace korvane::json {

// Appends the shortest decimal form that reads back to the same double, laid out as
// "50.0", "12.5", "0.001", "1e20", "1.5e-7", "-0.0". A non-finite value appends "null".
void append_f64(std::string& out, double value);
std::string format_f64(double value);

}  // namespace korvane::json
