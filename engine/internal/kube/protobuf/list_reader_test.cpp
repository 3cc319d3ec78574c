#include "kube/protobuf/list_reader.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "kube/protobuf/wire_builder.hpp"

namespace lumavane::kube::pb {
namespace {

using namespace std::string_literals;

struct Read {
  Status status;
  std::vector<std::string> items;
  std::string kind, continue_token, resource_version;
};

// The answer in pieces of `piece` bytes, as a connection may deliver it.
Read read_in_pieces(const std::string& answer, std::size_t piece, std::size_t max_item = 1024) {
  Read out;
  ListReader reader([&](std::string_view item) { out.items.emplace_back(item); }, max_item);
  for (std::size_t at = 0; at < answer.size() && out.status; at += piece) {
    out.status = reader.write(std::string_view(answer).substr(at, piece));
  }
  if (out.status) out.status = reader.finish();
  out.kind = reader.kind();
  out.continue_token = reader.continue_token();
  out.resource_version = reader.resource_version();
  return out;
}

const std::string kItems = build::field(2, "first") + build::field(2, "") + build::field(2, "third");

TEST(ProtobufListReader, ItemsComeOutWhateverThePieces) {
  const auto answer = build::list("PodList", kItems, "next-page", "4711");
  for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{7}, answer.size()}) {
    auto read = read_in_pieces(answer, piece);
    ASSERT_TRUE(read.status) << piece << ": " << read.status.error().text();
    EXPECT_EQ(read.items, (std::vector<std::string>{"first", "", "third"})) << piece;
    EXPECT_EQ(read.kind, "PodList") << piece;
    EXPECT_EQ(read.continue_token, "next-page") << piece;
    EXPECT_EQ(read.resource_version, "4711") << piece;
  }
}

TEST(ProtobufListReader, SkipsFieldsItDoesNotRead) {
  // A remaining-item count in the list, a group among the items, an unknown
  // envelope field after it.
  const auto answer = build::list("PodList", build::varint_field(4, 12) + build::field(2, "first") +
                                                 build::group(5, build::varint_field(1, 7)) + build::field(2, "") +
                                                 build::field(2, "third") + build::varint_field(9, 1)) +
                      build::field(7, "x");
  auto read = read_in_pieces(answer, 2);
  ASSERT_TRUE(read.status) << read.status.error().text();
  EXPECT_EQ(read.items.size(), 3u);
}

TEST(ProtobufListReader, BadAnswersFailWithTheirReason) {
  const auto whole = build::list("PodList", kItems);
  struct Case {
    const char* name;
    std::string answer;
    const char* error;
  } cases[] = {
      {"empty", "", "the answer is empty"},
      {"JSON", R"({"kind":"PodList","items":[]})", "no envelope"},
      {"cut in the magic", "k8", "no envelope"},
      {"cut inside an item", whole.substr(0, whole.size() - 2), "ended inside the list"},
      {"cut after the envelope's tag", std::string(kEnvelopeMagic) + "\x12", "ended inside a field"},
      {"no list", std::string(kEnvelopeMagic) + build::field(1, build::field(2, "PodList")), "holds no object"},
      {"item as a varint", build::list("PodList", build::varint_field(2, 5)), "list field 2 has wire type varint"},
      {"list meta as fixed32", build::envelope("v1", "PodList", "\x0d\x01\x02\x03\x04"s),
       "list field 1 has wire type 32-bit"},
      {"resource version as a varint", build::envelope("v1", "PodList", build::field(1, build::varint_field(2, 1))),
       "list metadata field 2 has wire type varint"},
      {"item past the list's end",
       build::envelope("v1", "PodList",
                       "\x12\x09"
                       "abc"s) +
           "defghi",
       "runs past the end of the list"},
      {"two lists", whole + build::field(2, ""), "two objects"},
      {"garbage tag in the list", build::envelope("v1", "PodList", "\x00\x01"s), "malformed list"},
      {"item too large", build::list("PodList", build::field(2, std::string(2000, 'x'))), "larger than 1024"},
  };
  for (const auto& c : cases) {
    for (std::size_t piece : {std::size_t{1}, c.answer.size() + 1}) {
      auto read = read_in_pieces(c.answer, piece);
      ASSERT_FALSE(read.status) << c.name << " in pieces of " << piece;
      EXPECT_NE(read.status.error().text().find(c.error), std::string::npos)
          << c.name << " in pieces of " << piece << ": " << read.status.error().text();
    }
  }
}

}  // namespace
}  // namespace lumavane::kube::pb
