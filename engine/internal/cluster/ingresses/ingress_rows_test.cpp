// Ingress rows and the certificate check, without a cluster: objects to rows,
// backends to their texts, and tls.crt bytes made at test time to statuses.

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/json/parse.hpp>

#include "cluster/ingresses/ingress_rows.hpp"
#include "json/encode.hpp"
#include "json/write.hpp"
#include "kube/transport/testing/test_certs.hpp"
#include "kube/util/base64.hpp"

namespace lumavane::cluster::ingresses {
namespace {

using namespace std::chrono_literals;

// The row as compact JSON, without its age and creation time (the fixtures
// have none).
std::string row_json(const std::string& ingress) {
  // Age depends on the clock passed here, so no fixed text could match it; that is why the row is
  // compared without it.
  auto row = json::encode(convertIngressToSummary(boost::json::parse(ingress), std::chrono::system_clock::now()));
  // Boost.JSON's erase fills the gap with the last member, so only members written by
  // trailing_meta_members can move. The fixtures leave at most annotations there; one that keeps
  // several trailing members could see their order change.
  row.as_object().erase("age");
  row.as_object().erase("creationTimestamp");
  // Comparing written text also checks member order and which empty members are left out.
  return json::write(row);
}

// Each case goes through the whole conversion. Status, hosts, addresses, paths and tls are
// expected even when empty, while className and defaultBackend vanish. TLS rows show "status":""
// because the conversion reads no Secret.
TEST(IngressRow, ObjectsGiveTheirRows) {
  struct Case {
    const char* what;
    std::string ingress;
    std::string row;
  };
  const std::vector<Case> cases = {
      {"empty", R"({"metadata":{"name":"a","namespace":"n"}})",
       R"({"name":"a","namespace":"n","status":"Pending","hosts":[],"addresses":[],"paths":[],"tls":[]})"},
      {"hosts of rules first, then of TLS, each once; paths with their backends",
       R"({"metadata":{"name":"a","namespace":"n"},"spec":{"ingressClassName":"nginx",
          "rules":[{"host":"a.test","http":{"paths":[
            {"path":"/","backend":{"service":{"name":"web","port":{"name":"http"}}}},
            {"path":"/api","pathType":"Prefix","backend":{"service":{"name":"api","port":{"number":8080}}}},
            {"path":"/zero","pathType":"Exact","backend":{"service":{"name":"z","port":{"number":0}}}},
            {"path":"/res","pathType":"Prefix","backend":{"resource":{"apiGroup":"g","kind":"Bucket","name":"b"}}}]}},
            {"http":{"paths":[{"path":"/x","pathType":"Prefix","backend":{"service":{"name":"x"}}}]}}],
          "tls":[{"hosts":["a.test","b.test"],"secretName":"s"},{}]}})",
       R"({"name":"a","namespace":"n","className":"nginx","status":"Pending","hosts":["a.test","b.test"],)"
       R"("addresses":[],"paths":[)"
       R"({"host":"a.test","path":"/","pathType":"ImplementationSpecific","serviceName":"web","servicePort":"http"},)"
       R"({"host":"a.test","path":"/api","pathType":"Prefix","serviceName":"api","servicePort":"8080"},)"
       R"({"host":"a.test","path":"/zero","pathType":"Exact","serviceName":"z"},)"
       R"({"host":"a.test","path":"/res","pathType":"Prefix","serviceName":"Bucket/b"},)"
       R"({"path":"/x","pathType":"Prefix","serviceName":"x"}],)"
       R"("tls":[{"hosts":["a.test","b.test"],"secretName":"s","status":""},{"hosts":[],"status":""}]})"},
      {"class from the annotation when the spec names none; addresses; ready",
       R"({"metadata":{"name":"a","namespace":"n","annotations":{"kubernetes.io/ingress.class":"old"}},
          "spec":{"ingressClassName":""},
          "status":{"loadBalancer":{"ingress":[{"ip":"10.0.0.1","hostname":"h"},{"hostname":"lb.test"},{}]}}})",
       R"({"name":"a","namespace":"n","className":"old","status":"Ready","hosts":[],)"
       R"("addresses":["10.0.0.1","lb.test"],"paths":[],"tls":[],)"
       R"("annotations":{"kubernetes.io/ingress.class":"old"}})"},
      {"terminating whatever its addresses",
       R"({"metadata":{"name":"a","namespace":"n","deletionTimestamp":"2024-01-01T00:00:00Z"},
          "status":{"loadBalancer":{"ingress":[{"ip":"10.0.0.1"}]}}})",
       R"({"name":"a","namespace":"n","status":"Terminating","hosts":[],"addresses":["10.0.0.1"],"paths":[],"tls":[]})"},
      {"default backend with a port",
       R"({"metadata":{"name":"a","namespace":"n"},
          "spec":{"defaultBackend":{"service":{"name":" web ","port":{"number":80}}}}})",
       R"({"name":"a","namespace":"n","status":"Pending","hosts":[],"addresses":[],"paths":[],"tls":[],)"
       R"("defaultBackend":"web:80"})"},
      {"default backend without a port",
       R"({"metadata":{"name":"a","namespace":"n"},"spec":{"defaultBackend":{"service":{"name":"web"}}}})",
       R"({"name":"a","namespace":"n","status":"Pending","hosts":[],"addresses":[],"paths":[],"tls":[],)"
       R"("defaultBackend":"web"})"},
      {"default resource backend",
       R"({"metadata":{"name":"a","namespace":"n"},"spec":{"defaultBackend":{"resource":{"kind":"K","name":"r"}}}})",
       R"({"name":"a","namespace":"n","status":"Pending","hosts":[],"addresses":[],"paths":[],"tls":[],)"
       R"("defaultBackend":"K/r"})"},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, so one run reports every differing case;
  // `what` tells them apart.
  for (const auto& c : cases) EXPECT_EQ(row_json(c.ingress), c.row) << c.what;
}

// Calls the backend function directly, so null members and the choice between service and resource
// are tested without a surrounding Ingress.
TEST(IngressRow, BackendTexts) {
  struct Case {
    const char* service;
    const char* resource;
    std::pair<std::string, std::string> texts;
  };
  // A port name wins over a number: http with 80 gives "http". A service wins over a resource even
  // when it has no port, so the fourth case gives "web" and not "K/r".
  const std::vector<Case> cases = {
      {R"({"name":"web","port":{"name":"http","number":80}})", nullptr, {"web", "http"}},
      {R"({"name":"web","port":{"number":443}})", nullptr, {"web", "443"}},
      {R"({"name":"web","port":{"number":0}})", nullptr, {"web", ""}},
      {R"({"name":"web"})", R"({"kind":"K","name":"r"})", {"web", ""}},
      {nullptr, R"({"kind":"K","name":"r"})", {"K/r", ""}},
      {nullptr, nullptr, {"", ""}},
  };
  for (const auto& c : cases) {
    // The parsed values are named locals because the function takes pointers to them; they must
    // live until the call returns.
    const auto service = c.service ? boost::json::parse(c.service) : boost::json::value();
    const auto resource = c.resource ? boost::json::parse(c.resource) : boost::json::value();
    // A missing member is passed as a null pointer, not as a pointer to the JSON null held in the
    // local.
    EXPECT_EQ(formatIngressBackend(c.service ? &service : nullptr, c.resource ? &resource : nullptr), c.texts)
        << (c.service ? c.service : "") << (c.resource ? c.resource : "");
  }
}

// Shares one test PKI among the certificate tests through a static pointer. Tests reach it only as
// const, and only while the suite runs: before SetUpTestSuite and after TearDownTestSuite the
// pointer is null.
class Certificates : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { pki_ = new kube::testing::TestPki; }
  static void TearDownTestSuite() {
    delete pki_;
    pki_ = nullptr;
  }
  static const kube::testing::TestPki& pki() { return *pki_; }
  static kube::testing::TestPki* pki_;
};
kube::testing::TestPki* Certificates::pki_ = nullptr;

// Kept in seconds, the type of the `not_after` offsets, so -kDay, 31 * kDay and -1s can all be
// passed the same way.
constexpr auto kDay = std::chrono::seconds(24h);

TEST_F(Certificates, StatusesAndMessages) {
  // Every certificate starts a day ago, so it has already begun and its status turns on
  // `not_after` alone. Even -1s leaves a proper range, from a day ago to a second ago.
  const auto cert = [](std::chrono::seconds not_after) {
    return pki().leaf("web.test", -kDay, not_after, "DNS:web.test").cert_pem;
  };
  // Only the private key's PEM text is used, as a well-formed block that holds no certificate.
  const auto key = pki().leaf("k", -kDay, kDay, "").key_pem;
  // Correct PEM around correct base64, so it gets past first_pem_block and fails only when the
  // bytes are parsed as a certificate.
  const std::string not_der =
      "-----BEGIN CERTIFICATE-----\n" + kube::base64_encode("not a certificate") + "\n-----END CERTIFICATE-----\n";
  struct Case {
    const char* what;
    std::string tls_crt;
    std::string status;
    std::string message_start;
  };
  // 31 days is Valid and 29 is Expiring, so the limit lies between them; the exact value is not
  // pinned. A CA after the leaf changes nothing because the first block decides, and for the same
  // reason a key placed first makes the entry Invalid although a good certificate follows. The
  // messages ending in ": " leave room for the parser's own text.
  const std::vector<Case> cases = {
      {"valid for 31 days", cert(31 * kDay), "Valid", ""},
      {"ends in 29 days", cert(29 * kDay), "Expiring", ""},
      {"ended a second ago", cert(-1s), "Expired", ""},
      {"a leaf and its intermediate", cert(31 * kDay) + pki().ca_pem(), "Valid", ""},
      {"no tls.crt", "", "Invalid", "Secret has no tls.crt entry"},
      {"not PEM", "just some text\n", "Invalid", "tls.crt is not valid PEM data"},
      {"a PEM block of bad base64", "-----BEGIN CERTIFICATE-----\n!!!!\n-----END CERTIFICATE-----\n", "Invalid",
       "tls.crt is not valid PEM data"},
      {"a key block before the certificate", key + cert(31 * kDay), "Invalid", "tls.crt could not be parsed: "},
      {"a block that is no certificate", not_der, "Invalid", "tls.crt could not be parsed: "},
  };
  // Read after the certificates are made, so the one that ended a second before its making has
  // surely ended by now.
  const auto now = std::chrono::system_clock::now();
  for (const auto& c : cases) {
    const auto got = inspect_certificate(c.tls_crt, now);
    EXPECT_EQ(got.status, c.status) << c.what;
    // An empty `message_start` marks a case that must succeed. It needs its own branch, since
    // starts_with("") holds for any message and would let an error through.
    if (c.message_start.empty()) {
      EXPECT_EQ(got.message, "") << c.what;
      EXPECT_EQ(got.subject, "CN=web.test") << c.what;
      EXPECT_EQ(got.issuer, "CN=lumavane test CA") << c.what;
      EXPECT_EQ(got.dnsNames, std::vector<std::string>{"web.test"}) << c.what;
    } else {
      // Only the start is compared, because the rest may be library text. The certificate fields
      // must stay empty on failure.
      EXPECT_TRUE(got.message.starts_with(c.message_start)) << c.what << ": " << got.message;
      EXPECT_EQ(got.subject, "") << c.what;
      EXPECT_EQ(got.notAfter, "") << c.what;
    }
  }
}

TEST_F(Certificates, ValidityTimesInUtcWithWholeSeconds) {
  const auto now = std::chrono::system_clock::now();
  // The IP entry is there to be left out: the row's dnsNames must hold the two DNS names alone, in
  // certificate order.
  const auto pair = pki().leaf("t", -kDay, 40 * kDay, "DNS:a.test,DNS:b.test,IP:127.0.0.1");
  const auto got = inspect_certificate(pair.cert_pem, now);
  // The certificate was made from the clock a moment after `now`.
  const auto expect_time = [](std::string text, std::chrono::system_clock::time_point around) {
    // A time such as 2024-01-01T00:00:00Z has 20 characters, so fractions of a second or a numeric
    // offset fail here. ASSERT leaves only this lambda, and the checks after the call still run.
    ASSERT_EQ(text.size(), 20u) << text;
    EXPECT_EQ(text.back(), 'Z') << text;
    auto parsed = kube::parse_rfc3339(text);
    ASSERT_TRUE(parsed) << text;
    // The tolerance covers the time spent making the certificate and the dropped fraction of a
    // second.
    EXPECT_LE(std::chrono::abs(*parsed - around), 60s) << text;
  };
  expect_time(got.notBefore, now - kDay);
  expect_time(got.notAfter, now + 40 * kDay);
  EXPECT_EQ(got.dnsNames, (std::vector<std::string>{"a.test", "b.test"}));
}

TEST(PemBlock, FirstDecodableBlockWhateverItsLabel) {
  // Uses one label at both ends; the cases with bad or mismatched blocks are written out by hand.
  const auto block = [](const std::string& label, const std::string& bytes) {
    return "-----BEGIN " + label + "-----\n" + kube::base64_encode(bytes) + "\n-----END " + label + "-----\n";
  };
  struct Case {
    const char* what;
    std::string text;
    std::optional<std::string> bytes;
  };
  // A block that does not decode is passed over and the search goes on, so "two" is found after
  // "!!". The text b25l is good base64 for "one", so in the mismatch case only the differing END
  // label can be the cause of no result.
  const std::vector<Case> cases = {
      {"one block", block("X", "one"), "one"},
      {"text before it", "leading words\n" + block("X", "one"), "one"},
      {"the first of two", block("A", "one") + block("B", "two"), "one"},
      {"headers are skipped",
       "-----BEGIN X-----\nProc-Type: 4,ENCRYPTED\n\n" + kube::base64_encode("one") + "\n-----END X-----\n", "one"},
      {"a bad block before a good one", "-----BEGIN X-----\n!!\n-----END X-----\n" + block("Y", "two"), "two"},
      {"an end of another label", "-----BEGIN X-----\nb25l\n-----END Y-----\n", std::nullopt},
      {"no block", "nothing here", std::nullopt},
      {"empty", "", std::nullopt},
  };
  // Compares optionals, so no block at all stays distinct from a block with empty bytes.
  for (const auto& c : cases) EXPECT_EQ(first_pem_block(c.text), c.bytes) << c.what;
}

}  // namespace
}  // namespace lumavane::cluster::ingresses
