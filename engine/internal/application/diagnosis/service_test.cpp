/*
 * Tests the diagnosis service with a collector that answers from the pod name alone, so no cluster
 * is needed. A call goes through the service's trimming and checks, reaches the fake, and comes
 * back either as an analysis of the fake's snapshot or as an error. The fake keeps the parameters
 * it was given, which lets the tests check both what was passed on and that bad input stops
 * earlier.
 */
#include "application/diagnosis/service.hpp"

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include "domain/shared/errors.hpp"
#include "support/run_to_end.hpp"

namespace lumavane::application::diagnosis {
namespace {

namespace asio = boost::asio;

// The pod name picks the outcome: "gone" is a failed read, "nothing" is a successful read without
// a snapshot, and other names give a running pod.
class FakeCollector : public EvidenceCollector {
 public:
  asio::awaitable<Result<std::optional<domain::Snapshot>>> async_Collect(CallContext, Params p) override {
    // Kept before the outcome is chosen, so failed reads count as asked too.
    asked.push_back(p);
    if (p.PodName == "gone") co_return Error("failed to get pod shop/gone: pods \"gone\" not found");
    if (p.PodName == "nothing") co_return std::nullopt;
    domain::Snapshot s;
    s.ContextName = p.ContextName.empty() ? "current" : p.ContextName;
    s.Pod.Name = p.PodName;
    s.Pod.Namespace = p.Namespace;
    s.Pod.Phase = "Running";
    co_return s;
  }
  std::vector<Params> asked;
};

template <class T>
T run(asio::awaitable<T> op) {
  return test_cluster::run_to_end(std::move(op));
}

TEST(DiagnosisService, TrimsNamespaceAndPodButNotTheContext) {
  auto collector = std::make_shared<FakeCollector>();
  auto service = New(collector);
  auto r = run(service->async_Diagnose(CallContext::background(), " prod ", "\tshop ", " web-1\n"));
  ASSERT_TRUE(r.ok());
  // Must stop the test when it fails, since the lines below index the first entry.
  ASSERT_EQ(collector->asked.size(), 1u);
  EXPECT_EQ(collector->asked[0].ContextName, " prod ");
  EXPECT_EQ(collector->asked[0].Namespace, "shop");
  EXPECT_EQ(collector->asked[0].PodName, "web-1");
  EXPECT_EQ(r->PodName, "web-1");
  EXPECT_TRUE(r->Healthy);
}

TEST(DiagnosisService, Failures) {
  struct Case {
    std::string ns, pod, text;
    const char* kind;  // nullptr for a plain error
  } cases[] = {
      {"", "web-1", "namespace and podName are required", shared::kind::invalid},
      {"shop", "  ", "namespace and podName are required", shared::kind::invalid},
      {"shop", "nothing", "pod evidence collector returned no snapshot", shared::kind::internal},
      {"shop", "gone", "failed to get pod shop/gone: pods \"gone\" not found", nullptr},
  };
  for (const auto& c : cases) {
    // A new collector for each case, so `asked` tells about this case and not about an earlier
    // one.
    auto collector = std::make_shared<FakeCollector>();
    auto r = run(New(collector)->async_Diagnose(CallContext::background(), "", c.ns, c.pod));
    ASSERT_FALSE(r.ok()) << c.pod;
    EXPECT_EQ(r.error().text(), c.text);
    const auto* kind = shared::KindOf(r.error());
    if (c.kind == shared::kind::invalid) {
      EXPECT_TRUE(collector->asked.empty()) << "collected despite bad input";
    }
    // A case without a kind must yield no kind at all, which shows that the collector's own error
    // was passed on without being classified.
    if (c.kind) {
      ASSERT_NE(kind, nullptr) << c.text;
      EXPECT_EQ(*kind, c.kind);
    } else {
      EXPECT_EQ(kind, nullptr) << c.text;
    }
  }
}

TEST(DiagnosisService, ValidateNeedsTheCollector) {
  EXPECT_TRUE(Validate(New(std::make_shared<FakeCollector>())).ok());
  // A null service and a service with a null collector must both be refused with the same text.
  for (const auto& broken : {std::shared_ptr<Service>(), New(nullptr)}) {
    auto st = Validate(broken);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().text(), "diagnosis service collector is not configured");
  }
}

}  // namespace
}  // namespace lumavane::application::diagnosis
