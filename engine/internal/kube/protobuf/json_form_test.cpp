/*
 * Checks the JSON writer against protobuf bytes put together by hand. Calls to build::field nest
 * as the messages do, outermost field number first, with varint_field for the numbers, and a
 * default instance picks the message type. Results are compared as parsed JSON, so member order
 * does not count. The failure tests put broken or mistyped bytes through check_wire_types or
 * read_message as well, because these must turn down what json_form turns down.
 */
#include "kube/protobuf/json_form.hpp"

#include <string>

#include <gtest/gtest.h>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "kube/protobuf/apps.pb.h"
#include "kube/protobuf/core.pb.h"
#include "kube/protobuf/networking.pb.h"
#include "kube/protobuf/wire_builder.hpp"

namespace lumavane::kube::pb {
namespace {

namespace bj = boost::json;
using build::field;
using build::varint_field;

// The tag is the field number shifted left by 3 with wire type 1 in the low bits, so field 7 gives
// 57 (0x39). The value follows as eight bytes, lowest first.
std::string fixed64_field(std::uint32_t number, std::uint64_t v) {
  std::string out = build::varint((std::uint64_t{number} << 3) | 1);
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  return out;
}

// Each case: message bytes as the server writes them, and the JSON the
// server writes for the same fields.
struct Case {
  const char* name;
  std::string bytes;
  const char* json;
};

TEST(JsonForm, WritesWhatTheServersJsonHolds) {
  // The outer 1 is the Deployment's metadata; inside it 1 is the name, 3 the namespace, 7 the
  // generation, 8 the creation time and 11 a labels entry with its key and value. 1709298309
  // seconds are 2024-03-01T13:05:09Z.
  const std::string meta = field(1, field(1, "web") + field(3, "prod") + field(11, field(1, "app") + field(2, "web")) +
                                        varint_field(7, 3) + field(8, varint_field(1, 1709298309)));
  // In the second case the negative seconds are sent as their unsigned 64-bit pattern, which the
  // writer casts back before it compares them with the zero time.
  const Case cases[] = {
      {"metadata: texts, a map, an int64 and a time in whole seconds", meta,
       R"({"metadata":{"name":"web","namespace":"prod","generation":3,"creationTimestamp":"2024-03-01T13:05:09Z",)"
       R"("labels":{"app":"web"}}})"},
      {"the zero time, and a time with no fields, are null",
       field(1, field(8, varint_field(1, static_cast<std::uint64_t>(std::int64_t{-62135596800}))) + field(9, "")),
       R"({"metadata":{"creationTimestamp":null,"deletionTimestamp":null}})"},
      {"an empty text the server wrote stays, a field it did not write is absent", field(1, field(1, "")),
       R"({"metadata":{"name":""}})"},
  };
  for (const auto& c : cases) {
    auto json = json_form(c.bytes, Deployment::default_instance());
    // Stops the test at the first failure, as the next line dereferences the result.
    ASSERT_TRUE(json.ok()) << c.name << ": " << json.error().text();
    EXPECT_EQ(*json, bj::parse(c.json)) << c.name << "\n" << bj::serialize(*json);
  }
}

TEST(JsonForm, KubernetesValueTypesTakeTheirJsonForms) {
  struct TypeCase {
    const char* name;
    std::string bytes;
    const char* json;
  };
  // StatefulSetSpec.updateStrategy.rollingUpdate: partition (int32) and
  // maxUnavailable (IntOrString); Event: eventTime (MicroTime), count.
  const TypeCase statefulsets[] = {
      {"int-or-string as a number", field(2, field(7, field(2, field(2, varint_field(2, 2))))),
       R"({"spec":{"updateStrategy":{"rollingUpdate":{"maxUnavailable":2}}}})"},
      {"int-or-string as a text", field(2, field(7, field(2, field(2, varint_field(1, 1) + field(3, "25%"))))),
       R"({"spec":{"updateStrategy":{"rollingUpdate":{"maxUnavailable":"25%"}}}})"},
      {"repeated messages in order", field(2, field(4, field(1, field(1, "a"))) + field(4, field(1, field(1, "b")))),
       R"({"spec":{"volumeClaimTemplates":[{"metadata":{"name":"a"}},{"metadata":{"name":"b"}}]}})"},
  };
  // The path 2, 7, 2, 2 leads through spec, updateStrategy and rollingUpdate to maxUnavailable.
  // Its own field 1 is the type, 2 the number and 3 the text; the first case leaves the type out,
  // which counts as 0, a number.
  for (const auto& c : statefulsets) {
    auto json = json_form(c.bytes, StatefulSet::default_instance());
    ASSERT_TRUE(json.ok()) << c.name << ": " << json.error().text();
    EXPECT_EQ(*json, bj::parse(c.json)) << c.name << "\n" << bj::serialize(*json);
  }

  // Field 10 is eventTime and 8 the count. The nanoseconds 123456789 are cut to six digits, not
  // rounded.
  auto json = json_form(field(10, varint_field(1, 1709298309) + varint_field(2, 123456789)) + varint_field(8, 4),
                        Event::default_instance());
  ASSERT_TRUE(json.ok()) << json.error().text();
  EXPECT_EQ(*json, bj::parse(R"({"count":4,"eventTime":"2024-03-01T13:05:09.123456Z"})"));

  // Capacity is a map whose values are messages: the entry's field 1 is the key "cpu", its field 2
  // a Quantity, and the Quantity's field 1 the text. The Quantity must come out as a plain text,
  // not as an object.
  json = json_form(field(3, field(1, field(1, "cpu") + field(2, field(1, "3500m")))), Node::default_instance());
  ASSERT_TRUE(json.ok()) << json.error().text();
  EXPECT_EQ(*json, bj::parse(R"({"status":{"capacity":{"cpu":"3500m"}}})"));
}

TEST(JsonForm, AnEmbeddedFieldsMembersAreWrittenIntoItsHolder) {
  // spec.rules[0]: host, then ingressRuleValue.http.paths[0].path.
  auto json = json_form(field(2, field(3, field(1, "web.example") + field(2, field(1, field(1, field(1, "/")))))),
                        Ingress::default_instance());
  ASSERT_TRUE(json.ok()) << json.error().text();
  // `http` stands right beside `host`: the rule's field 2, which holds it on the wire, leaves no
  // member of its own.
  EXPECT_EQ(*json, bj::parse(R"({"spec":{"rules":[{"host":"web.example","http":{"paths":[{"path":"/"}]}}]}})"));
}

TEST(JsonForm, BytesThatAreNoMessageFailWithTheirType) {
  // The first announces five bytes and holds two, the second ends after its tag, and the third is
  // a tag with field number 0 and wire type 7, neither of which exists. The first literal is split
  // because "ab" are hex digits and would be read as part of the \x05 escape.
  for (const std::string& bytes : {std::string("\x0a\x05"
                                               "ab",
                                               4),
                                   std::string("\x0a"), std::string("\x07")}) {
    auto json = json_form(bytes, Deployment::default_instance());
    ASSERT_FALSE(json.ok());
    EXPECT_NE(json.error().text().find("not a readable"), std::string::npos) << json.error().text();
    EXPECT_FALSE(check_wire_types(bytes, Deployment::default_instance()).ok());
  }
}

// "whatever" is not a well-formed message, as its first byte, 0x77, asks for wire type 7. Success
// therefore shows that the bytes of a skipped field are not looked into.
TEST(JsonForm, FieldsItDoesNotDeclareAreSkipped) {
  // metadata.managedFields (17) and an unknown top-level field.
  auto json =
      json_form(field(1, field(1, "web") + field(17, "whatever")) + field(99, "x"), Deployment::default_instance());
  ASSERT_TRUE(json.ok()) << json.error().text();
  EXPECT_EQ(*json, bj::parse(R"({"metadata":{"name":"web"}})"));
}

TEST(JsonForm, ADeclaredFieldOfAnotherWireTypeIsAnError) {
  struct WrongCase {
    const char* name;
    std::string bytes;
    // The full field name the error must contain; null marks a case that has to succeed.
    const char* field_name;
  };
  const WrongCase cases[] = {
      {"a text sent as a varint", field(1, varint_field(1, 7)), "lumavane.kube.pb.ObjectMeta.name"},
      {"a number sent as a text, deep down", field(3, field(6, field(1, "Ready") + field(2, "7"))),
       nullptr},  // DeploymentCondition.status is a text: well typed
      {"a count sent as fixed64", field(3, fixed64_field(7, 1)), "lumavane.kube.pb.DeploymentStatus.readyReplicas"},
      {"a message sent as a varint", field(2, varint_field(3, 1)), "lumavane.kube.pb.DeploymentSpec.template"},
  };
  for (const auto& c : cases) {
    auto json = json_form(c.bytes, Deployment::default_instance());
    auto checked = check_wire_types(c.bytes, Deployment::default_instance());
    if (!c.field_name) {
      EXPECT_TRUE(json.ok()) << c.name;
      EXPECT_TRUE(checked.ok()) << c.name;
      continue;
    }
    ASSERT_FALSE(json.ok()) << c.name;
    EXPECT_NE(json.error().text().find(c.field_name), std::string::npos) << json.error().text();
    ASSERT_FALSE(checked.ok()) << c.name;
    // Both functions must describe the same fault in the same words, whichever one a caller uses.
    EXPECT_EQ(checked.error().text(), json.error().text());
  }
}

TEST(JsonForm, ReadMessageFailsOnBytesThatAreNoMessageAndOnWrongWireTypes) {
  Pod pod;
  EXPECT_FALSE(read_message(std::string("\x0a\x05"
                                        "ab",
                                        4),
                            pod)
                   .ok());                                              // metadata cut short
  // The library's parse alone would let this through with the name unset, so the failure has to
  // come from the check of the tags before it.
  const auto wrong = read_message(field(2, varint_field(10, 5)), pod);  // spec.nodeName as a varint
  ASSERT_FALSE(wrong.ok());
  EXPECT_NE(wrong.error().text().find("PodSpec.nodeName"), std::string::npos) << wrong.error().text();
  // The same `pod` is used again after two failures, which must not keep a good message from being
  // read.
  ASSERT_TRUE(read_message(field(2, field(10, "node-a")), pod).ok());
  // Generated C++ accessors are in lower case, so the field nodeName is read with nodename().
  EXPECT_EQ(pod.spec().nodename(), "node-a");
}

}  // namespace
}  // namespace lumavane::kube::pb
