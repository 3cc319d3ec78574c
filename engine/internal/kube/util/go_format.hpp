#pragma once
// Numbers written the way the Go tools that read manifests write them, where
// our answer must match theirs byte for byte: a YAML mapping key that reads
// as a number becomes this text in the JSON form, and lists merged by a key
// are ordered by it.

#include <string>

namespace lumavane::kube {

// strconv.FormatFloat(v, 'g', -1, bits): the shortest digits that read back
// as the same float of that width (bits 32 or 64), in exponent form below
// 1e-4 and from 1e+06 on ("1e+06", "0.0001", "1.5", "+Inf", "NaN").
std::string go_format_float(double v, int bits);

}  // namespace lumavane::kube
