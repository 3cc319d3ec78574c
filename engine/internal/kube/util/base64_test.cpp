#include "kube/util/base64.hpp"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace lumavane::kube {
namespace {

TEST(Base64, EncodesEveryLengthAndDecodesItBack) {
  const struct {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
      {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {std::string("\0\xff\xfe?>", 5), "AP/+Pz4="},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base64_encode(c.bytes), c.text);
    EXPECT_EQ(base64_decode(c.text), c.bytes) << c.text;
    EXPECT_EQ(base64_decoded_size(c.text), c.bytes.size()) << c.text;
  }
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(base64_decode(base64_encode(all)), all);
}

// The strict reader refuses what the tolerant one mends; both refuse what
// is not base64 at all.
TEST(Base64, StrictAndTolerantReading) {
  const struct {
    const char* text;
    std::optional<std::string> strict;
    std::optional<std::string> tolerant;
  } cases[] = {
      {"YWJj", "abc", "abc"},
      {"abc", std::nullopt, "i\xb7"},
      {"YWI", std::nullopt, "ab"},
      {"YWJj\nZGVm\n", std::nullopt, "abcdef"},
      {"YW Jj", std::nullopt, "abc"},
      {"Y", std::nullopt, std::nullopt},
      {"YW=j", std::nullopt, std::nullopt},
      {"YQ==YQ==", std::nullopt, std::nullopt},
      {"Y!Jj", std::nullopt, std::nullopt},
      {"YWJ-", std::nullopt, std::nullopt},
      {"====", std::nullopt, std::nullopt},
      {"YQ===", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base64_decode(c.text), c.strict) << c.text;
    EXPECT_EQ(base64_decoded_size(c.text).has_value(), c.strict.has_value()) << c.text;
    EXPECT_EQ(base64_decode_tolerant(c.text), c.tolerant) << c.text;
  }
}

}  // namespace
}  // namespace lumavane::kube
