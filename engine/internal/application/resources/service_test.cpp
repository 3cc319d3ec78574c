/*
 * Tests the service against a fake repository that logs its calls, keeps the last request and can
 * be told to fail. One test runs a table of good and bad requests and uses the log to prove that a
 * refused request never got through. The others check that values and errors pass unaltered, and
 * that Validate notices a missing service or repository. Coroutines are run to their end inside
 * the plain test bodies, so no test needs an event loop of its own.
 */
#include "application/resources/service.hpp"

#include <functional>
#include <optional>

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include "domain/shared/errors.hpp"
#include "support/run_to_end.hpp"

namespace lumavane::application::resources {
namespace {

namespace asio = boost::asio;

// Records what reached it and answers with what the test set.
class FakeRepository : public Repository {
 public:
  asio::awaitable<Result<domain::GetResult>> async_Get(CallContext, std::string context, domain::Ref ref) override {
    // Logged before failure is looked at, so a call that is answered with an error still counts as
    // having arrived. The parts are joined as they came, which keeps stray spaces visible.
    calls.push_back("get " + context + " " + ref.Name);
    last = ref;
    if (failure) co_return *failure;
    co_return domain::GetResult{ref, "yaml"};
  }
  asio::awaitable<Result<domain::ApplyResult>> async_Apply(CallContext, std::string context,
                                                           domain::ApplyRequest request) override {
    calls.push_back("apply " + context + " " + request.Name);
    last_apply = request;
    if (failure) co_return *failure;
    domain::ApplyResult r;
    // Echoes the request's flag, so a test can see in the reply that it survived the trip.
    r.DryRun = request.DryRun;
    co_return r;
  }
  asio::awaitable<Status> async_Delete(CallContext, std::string context, domain::Ref ref) override {
    calls.push_back("delete " + context + " " + ref.Name);
    last = ref;
    if (failure) co_return *failure;
    co_return Status{};
  }
  asio::awaitable<Result<domain::Capabilities>> async_Capabilities(CallContext, std::string context,
                                                                   domain::Ref ref) override {
    calls.push_back("capabilities " + context + " " + ref.Name);
    last = ref;
    if (failure) co_return *failure;
    co_return domain::Capabilities{true, false, false, false, {{"create", "no"}}};
  }
  std::vector<std::string> calls;
  domain::Ref last;
  domain::ApplyRequest last_apply;
  // Once set, it is the answer of every operation until it is reset; empty means success.
  std::optional<Error> failure;
};

template <class T>
T run(asio::awaitable<T> op) {
  return test_cluster::run_to_end(std::move(op));
}

// Success becomes the empty string, so one string comparison covers both the good and the bad
// cases of a table.
std::string error_text(const Status& st) { return st.ok() ? "" : st.error().text(); }
template <class T>
std::string error_text(const Result<T>& r) {
  return r.ok() ? "" : r.error().text();
}

TEST(ResourcesService, EachOperationChecksBeforeTheRepository) {
  // Padded fields still pass the check: blanks around a value are no error.
  const domain::Ref ok{" apps/v1 ", "Deployment", "deployments", " web ", " shop "};
  // The name is a single space, not empty, so the "name is required" cases also show that a blank
  // name counts as missing.
  const domain::Ref no_name{"apps/v1", "Deployment", "deployments", " ", ""};
  const domain::Ref no_resource{"v1", "ConfigMap", "", "cm", ""};
  struct Case {
    const char* name;
    // Type-erased because the operations return different Result types; each entry boils its
    // outcome down to the error text.
    std::function<std::string(Service&)> call;
    const char* error;  // "" when the repository is reached
  };
  const auto bg = [] { return CallContext::background(); };
  const Case cases[] = {
      {"get", [&](Service& s) { return error_text(run(s.async_Get(bg(), "ctx", ok))); }, ""},
      {"get without name", [&](Service& s) { return error_text(run(s.async_Get(bg(), "ctx", no_name))); },
       "name is required"},
      {"get without resource", [&](Service& s) { return error_text(run(s.async_Get(bg(), "ctx", no_resource))); },
       "resource is required"},
      {"delete", [&](Service& s) { return error_text(run(s.async_Delete(bg(), "ctx", ok))); }, ""},
      {"delete without name", [&](Service& s) { return error_text(run(s.async_Delete(bg(), "ctx", no_name))); },
       "name is required"},
      {"capabilities for any object of the kind",
       [&](Service& s) { return error_text(run(s.async_Capabilities(bg(), "ctx", no_name))); }, ""},
      {"capabilities without resource",
       [&](Service& s) { return error_text(run(s.async_Capabilities(bg(), "ctx", no_resource))); },
       "resource is required"},
      {"apply",
       [&](Service& s) {
         // The first field is the manifest and the last is DryRun; the empty strings between them
         // show that the check asks only for the manifest.
         domain::ApplyRequest r{"kind: X", "", "", "", true};
         return error_text(run(s.async_Apply(bg(), "ctx", std::move(r))));
       },
       ""},
      {"apply of a blank manifest",
       [&](Service& s) {
         // Whitespace alone counts as no manifest.
         domain::ApplyRequest r{" \n", "", "", "", false};
         return error_text(run(s.async_Apply(bg(), "ctx", std::move(r))));
       },
       "yaml is required"},
  };
  for (const auto& c : cases) {
    // A new fake for each case, so the call count below belongs to that case alone.
    auto repo = std::make_shared<FakeRepository>();
    auto service = New(repo);
    EXPECT_EQ(c.call(*service), c.error) << c.name;
    // An expected error means zero repository calls, an empty one exactly one. Comparing the text
    // alone would miss a service that called the repository and then reported the error.
    EXPECT_EQ(repo->calls.size(), std::string(c.error).empty() ? 1u : 0u) << c.name;
  }
}

TEST(ResourcesService, ValuesReachTheRepositoryUntrimmedAndItsErrorsComeBackUnchanged) {
  auto repo = std::make_shared<FakeRepository>();
  auto service = New(repo);
  const domain::Ref ref{" apps/v1 ", "Deployment", "deployments", " web ", " shop "};
  auto got = run(service->async_Get(CallContext::background(), " ctx ", ref));
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(repo->last.APIVersion, " apps/v1 ");
  EXPECT_EQ(repo->last.Namespace, " shop ");
  // Built from "get " + " ctx " + " " + " web ", hence two spaces before ctx and three after it.
  // Trimming either value would change the count.
  EXPECT_EQ(repo->calls.back(), "get  ctx   web ");
  domain::ApplyRequest request{" kind: X ", " r ", " n ", " ns ", true};
  auto applied = run(service->async_Apply(CallContext::background(), "", std::move(request)));
  ASSERT_TRUE(applied.ok());
  EXPECT_TRUE(applied->DryRun);
  EXPECT_EQ(repo->last_apply.YAML, " kind: X ");
  EXPECT_EQ(repo->last_apply.Namespace, " ns ");

  // An error with a kind, a message and a cause. Its text joins the last two with ": ", giving the
  // string expected below.
  repo->failure = shared::NewError(shared::kind::forbidden, "Failed to get Deployment \"web\"", Error("denied"));
  auto refused = run(service->async_Get(CallContext::background(), "", ref));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().text(), "Failed to get Deployment \"web\": denied");
  // The kind must survive too, not just the text.
  EXPECT_EQ(*shared::KindOf(refused.error()), shared::kind::forbidden);
  // The fake gives the same failure to each operation, so the text still speaks of "get" here; the
  // service adds no wording of its own.
  auto caps_failed = run(service->async_Capabilities(CallContext::background(), "", ref));
  EXPECT_EQ(error_text(caps_failed), "Failed to get Deployment \"web\": denied");
}

TEST(ResourcesService, ValidateNeedsTheServiceAndItsRepository) {
  EXPECT_TRUE(Validate(New(std::make_shared<FakeRepository>())).ok());
  // The first entry is a null service, the second a real service around a null repository. Both
  // must give the same message.
  for (const auto& broken : {std::shared_ptr<Service>(), New(nullptr)}) {
    auto st = Validate(broken);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().text(), "resources service repository is not configured");
  }
}

}  // namespace
}  // namespace lumavane::application::resources
