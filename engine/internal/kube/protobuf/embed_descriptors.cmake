# Writes the descriptor set INPUT as a C++ byte array into OUTPUT.
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(LENGTH "${hex}" hex_length)
math(EXPR length "${hex_length} / 2")
file(WRITE "${OUTPUT}" "// Generated from the kube types' descriptor set; do not edit.\n#include <cstddef>\n"
  "namespace lumavane::kube::pb {\n"
  "extern const unsigned char kKubeTypeDescriptors[] = {${bytes}};\n"
  "extern const std::size_t kKubeTypeDescriptorsSize = ${length};\n"
  "}  // namespace lumavane::kube::pb\n")
