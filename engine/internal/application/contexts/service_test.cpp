/*
 * Tests the contexts service against an in-memory repository, checking what it passes on, what it
 * returns and when it tells its observer. Each test builds its own service, drives its calls to
 * the end through `run`, and then compares the outcome with the names the fake recorded. A switch
 * follows one path here: the name is trimmed, the repository is asked, and the observer hears of
 * it after a success alone.
 */
#include "application/contexts/service.hpp"

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include "domain/shared/errors.hpp"
#include "support/run_to_end.hpp"

namespace lumavane::application::contexts {
namespace {

namespace asio = boost::asio;

class FakeRepository : public Repository {
 public:
  asio::awaitable<Result<domain::ListResult>> async_List(CallContext) override { co_return domain::ListResult{}; }
  asio::awaitable<Result<domain::NamespaceList>> async_ListNamespaces(CallContext, std::string name) override {
    namespaces_asked.push_back(name);
    co_return domain::NamespaceList{{"ns"}, {}};
  }
  asio::awaitable<Result<domain::SwitchResult>> async_Switch(CallContext, std::string name) override {
    // Recorded before the name is judged, so an empty `switched_to` shows that the repository was
    // not asked at all, rather than that it refused.
    switched_to.push_back(name);
    if (name != "prod") co_return Error("context '" + name + "' does not exist in kubeconfig");
    domain::SwitchResult r;
    r.ActiveContext = name;
    r.Status = "ready";
    co_return r;
  }
  std::vector<std::string> switched_to, namespaces_asked;
};

template <class T>
T run(asio::awaitable<T> op) {
  return test_cluster::run_to_end(std::move(op));
}

struct Fixture {
  std::shared_ptr<FakeRepository> repo = std::make_shared<FakeRepository>();
  std::vector<std::string> observed;
  // The callback holds `this` and writes to `observed`, so a fixture has to stay where it was
  // built; a copy would share a service that still reports to the first one.
  std::shared_ptr<Service> service =
      New(repo,
          std::make_shared<ObserverFunc>([this](const CallContext&, const std::string& n) { observed.push_back(n); }));
};

TEST(ContextsService, SwitchTrimsTheNameAndTellsTheObserver) {
  Fixture f;
  auto r = run(f.service->async_Switch(CallContext::background(), " prod\t"));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->ActiveContext, "prod");
  EXPECT_EQ(f.repo->switched_to, std::vector<std::string>{"prod"});
  EXPECT_EQ(f.observed, std::vector<std::string>{"prod"});
}

TEST(ContextsService, ABlankNameIsInvalidAndReachesNoPort) {
  Fixture f;
  auto r = run(f.service->async_Switch(CallContext::background(), "   "));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().text(), "contextName parameter is required");
  ASSERT_NE(shared::KindOf(r.error()), nullptr);
  EXPECT_EQ(*shared::KindOf(r.error()), shared::kind::invalid);
  EXPECT_TRUE(f.repo->switched_to.empty());
  EXPECT_TRUE(f.observed.empty());
}

TEST(ContextsService, AFailedSwitchIsReturnedUnchangedWithoutTellingTheObserver) {
  Fixture f;
  auto r = run(f.service->async_Switch(CallContext::background(), "dev"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().text(), "context 'dev' does not exist in kubeconfig");
  // A null kind marks a plain error: the repository's failure gains no kind on its way through,
  // unlike the blank name above, which is invalid.
  EXPECT_EQ(shared::KindOf(r.error()), nullptr);
  EXPECT_TRUE(f.observed.empty());
}

TEST(ContextsService, NamespacesGetTheNameUntrimmedAndTheObserverIsOptional) {
  auto repo = std::make_shared<FakeRepository>();
  auto service = New(repo, nullptr);
  ASSERT_TRUE(run(service->async_ListNamespaces(CallContext::background(), " staging ")).ok());
  EXPECT_EQ(repo->namespaces_asked, std::vector<std::string>{" staging "});
  // This service was built with a null observer, so the switch must succeed with nobody to tell.
  EXPECT_TRUE(run(service->async_Switch(CallContext::background(), "prod")).ok());
}

TEST(ContextsService, ValidateNeedsTheServiceAndItsRepository) {
  EXPECT_TRUE(Validate(New(std::make_shared<FakeRepository>(), nullptr)).ok());
  // Covers both a null service and a service that holds a null repository; the two share one error
  // text.
  for (const auto& broken : {std::shared_ptr<Service>(), New(nullptr, nullptr)}) {
    auto st = Validate(broken);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().text(), "contexts service repository is not configured");
  }
}

}  // namespace
}  // namespace lumavane::application::contexts
