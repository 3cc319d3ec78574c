/*
 * Tests how the fleet service reads many clusters at once: row order, error texts, the number of
 * reads in flight and the deadlines they get. The fake context list feeds the service, which calls
 * the fake reader once per context for the overview and once for the UID; the reader's behaviour
 * follows from the context's name. The reader also records starts, deadlines and overlap, and the
 * tests check these after the call has ended. Its counters are plain fields, so the reads must not
 * run in parallel on several threads. Several tests let real time pass, because hanging reads end
 * only with their deadline.
 */
#include "application/fleet/service.hpp"

#include <algorithm>
#include <map>
#include <set>

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "calls/bounded.hpp"
#include "support/run_to_end.hpp"

namespace lumavane::application::fleet {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

// Answers `contexts` in the order the test set them, unless `failure` holds a text, which then
// wins over the list.
class FakeContexts : public ContextRepository {
 public:
  asio::awaitable<Result<std::vector<shared::ClusterContext>>> async_ListContexts(CallContext) override {
    if (!failure.empty()) co_return Error(failure);
    co_return contexts;
  }
  std::vector<shared::ClusterContext> contexts;
  std::string failure;
};

// Reads by context name: "hang" waits for its context to end, "down" fails,
// "empty" answers no overview, any other name answers `overview` after
// yielding a few times. Each read's start and deadline are kept.
class FakeReader : public OverviewReader {
 public:
  struct Read {
    std::string name;
    CallContext::Clock::time_point started;
    std::optional<CallContext::Clock::time_point> deadline;
  };

  asio::awaitable<Result<std::optional<domain::Overview>>> async_ReadOverview(CallContext ctx,
                                                                              std::string name) override {
    reads.push_back({name, CallContext::Clock::now(), ctx.deadline()});
    // Counted before the first suspension, so reads that overlap are seen together. UID reads are
    // not counted, since they share their row's slot with the overview.
    max_in_flight = std::max(max_in_flight, ++in_flight);
    // Has to be called on each path before returning; a path without it would leave the count too
    // high and inflate `max_in_flight` for later reads.
    auto done = [&] { --in_flight; };
    if (name.starts_with("hang")) {
      co_await async_wait_done(ctx);
      done();
      // Wraps the context's own error, so a read ended by its deadline gives "failed to list
      // nodes: context deadline exceeded", the text the hanging tests expect.
      co_return Error::wrap(*ctx.err(), "failed to list nodes");
    }
    // Each post hands control back to the executor, letting other reads start before this one
    // ends. Without a suspension here the overview could finish before its UID read began, and no
    // overlap would show.
    for (int i = 0; i < 3; ++i) co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
    done();
    if (std::any_of(uid_reads.begin(), uid_reads.end(), [&](const Read& r) { return r.name == name; }))
      uid_asked_before_done.insert(name);
    if (name == "down") co_return Error("failed to list nodes: dial tcp 127.0.0.1:1: connection refused");
    if (name == "empty") co_return std::nullopt;
    co_return overview;
  }
  // The UID of `uids`, or refused; each read's name is kept.
  asio::awaitable<Result<std::string>> async_ReadClusterUID(CallContext ctx, std::string name) override {
    uid_reads.push_back({name, CallContext::Clock::now(), ctx.deadline()});
    auto it = uids.find(name);
    if (it == uids.end()) co_return Error(R"(namespaces "kube-system" is forbidden)");
    co_return it->second;
  }
  domain::Overview overview;
  std::map<std::string, std::string> uids;
  std::vector<Read> uid_reads;
  std::set<std::string> uid_asked_before_done;  // overview reads that ended after their UID read began
  int in_flight = 0, max_in_flight = 0;
  std::vector<Read> reads;
};

template <class T>
T run(asio::awaitable<T> op) {
  return test_cluster::run_to_end(std::move(op));
}

// Each context gets a server address of its own, derived from its name, so two of them can be
// found to be the same cluster only through their UIDs.
std::vector<shared::ClusterContext> contexts_named(std::vector<std::string> names) {
  std::vector<shared::ClusterContext> out;
  for (auto& n : names) out.push_back({n, n + "-cluster", "https://" + n, "", "", false, "generic", "token"});
  return out;
}

struct Fixture {
  // Members are initialised in the order they are declared, so `contexts` and `reader` already
  // exist when the service takes them. Moving `service` above them would hand it pointers not yet
  // constructed.
  explicit Fixture(ReadLimits limits = {}) : service(std::make_shared<Service>(contexts, reader, limits)) {
    reader->overview.TotalNodes = reader->overview.ReadyNodes = 2;
    reader->overview.TotalPods = reader->overview.RunningPods = 5;
  }
  std::shared_ptr<FakeContexts> contexts = std::make_shared<FakeContexts>();
  std::shared_ptr<FakeReader> reader = std::make_shared<FakeReader>();
  std::shared_ptr<Service> service;
};

TEST(FleetService, NoContextsGivesNoRowsAndZeroTotals) {
  Fixture f;
  auto r = run(f.service->async_Read(CallContext::with_timeout(20s)));
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r->Clusters.empty());
  // The empty list still passes through the totals step, and the call must succeed rather than
  // treat it as an error.
  EXPECT_EQ(r->Totals, domain::Totals{});
  EXPECT_NE(r->FetchedAt, domain::TimePoint{});
}

TEST(FleetService, EveryContextGetsItsRowInOrderWithTheSameTime) {
  Fixture f;
  f.contexts->contexts = contexts_named({"a", "down", "empty", "z"});
  auto r = run(f.service->async_Read(CallContext::with_timeout(20s)));
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r->Clusters.size(), 4u);
  struct Want {
    const char* name;
    const char* status;
    const char* error;
  } want[] = {
      {"a", "healthy", ""},
      {"down", "offline", "failed to list nodes: dial tcp 127.0.0.1:1: connection refused"},
      {"empty", "offline", "No overview returned."},
      {"z", "healthy", ""},
  };
  for (std::size_t i = 0; i < 4; ++i) {
    const auto& row = r->Clusters[i];
    EXPECT_EQ(row.Context, f.contexts->contexts[i]);
    EXPECT_EQ(row.Status, want[i].status) << want[i].name;
    EXPECT_EQ(row.Error, want[i].error) << want[i].name;
    EXPECT_EQ(row.FetchedAt, r->FetchedAt) << want[i].name;
  }
  // A row that failed keeps an empty overview, so it adds nothing to the totals: the 10 pods below
  // are 5 each from "a" and "z".
  EXPECT_EQ(r->Clusters[1].Overview, domain::Overview{});
  EXPECT_EQ(r->Totals.Total, 4);
  EXPECT_EQ(r->Totals.Healthy, 2);
  EXPECT_EQ(r->Totals.Offline, 2);
  EXPECT_EQ(r->Totals.TotalPods, 10);
}

TEST(FleetService, EveryRowReadsItsClusterUIDBesideItsOverviewUnderTheSameLimit) {
  Fixture f;
  f.contexts->contexts = contexts_named({"direct", "down", "narrow", "relayed"});
  // "direct" and "relayed" share a UID, while "down" and "narrow" have none and are refused.
  // "narrow" can therefore be healthy without a UID, and "down" fails both reads.
  f.reader->uids = {{"direct", "u1"}, {"relayed", "u1"}};
  auto r = run(f.service->async_Read(CallContext::with_timeout(20s)));
  ASSERT_TRUE(r.ok());
  std::vector<std::string> asked;
  for (const auto& read : f.reader->uid_reads) asked.push_back(read.name);
  std::sort(asked.begin(), asked.end());
  EXPECT_EQ(asked, (std::vector<std::string>{"direct", "down", "narrow", "relayed"}));
  // Side by side, not after: the overview of a big cluster leaves no time.
  EXPECT_EQ(f.reader->uid_asked_before_done, (std::set<std::string>{"direct", "down", "narrow", "relayed"}));
  for (const auto& uid_read : f.reader->uid_reads) {
    auto overview_read = std::find_if(f.reader->reads.begin(), f.reader->reads.end(),
                                      [&](const auto& read) { return read.name == uid_read.name; });
    ASSERT_NE(overview_read, f.reader->reads.end());
    // Exactly equal, not merely close, because both reads get the same child context; separate
    // children would have deadlines slightly apart.
    EXPECT_EQ(uid_read.deadline, overview_read->deadline) << uid_read.name;
  }
  EXPECT_EQ(r->Clusters[0].ClusterUID, "u1");
  EXPECT_EQ(r->Clusters[1].ClusterUID, "");
  EXPECT_EQ(r->Clusters[2].ClusterUID, "");  // refused: known by its address
  EXPECT_EQ(r->Clusters[0].SameCluster, (std::vector<std::string>{"relayed"}));
  // Four rows but three clusters: "direct" and "relayed" count once, "down" and "narrow" once
  // each.
  EXPECT_EQ(r->Totals.Clusters, 3);
}

TEST(FleetService, AtMostTheLimitOfReadsRunAtOnce) {
  Fixture f;
  std::vector<std::string> names;
  for (int i = 0; i < 20; ++i) names.push_back("c" + std::to_string(i));
  f.contexts->contexts = contexts_named(names);
  auto r = run(f.service->async_Read(CallContext::with_timeout(20s)));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->Totals.Healthy, 20);
  // Just under 18 s left for the reads: two whole rounds of 6 s, so 10
  // slots for 20 contexts.
  EXPECT_EQ(f.reader->max_in_flight, 10);
}

// With reads of 6 s, a budget of 18 s holds three rounds, so 19 contexts need 19 / 3 rounded up,
// which is 7 slots. For 6 contexts the need is 2, raised to the minimum of 6; for 200 it is 67,
// cut to the maximum of 32. At 17 s only two whole rounds fit, giving 15 for 30 contexts. Budgets
// of 5 s and 0 s hold no whole round but count as one, giving 30, and no budget leaves the
// minimum.
TEST(FleetService, SlotsEnoughForEveryContextToGetItsTurnWithinTheBudget) {
  const ReadLimits limits;
  struct Case {
    std::size_t contexts;
    std::optional<std::chrono::nanoseconds> budget;
    int want;
  } cases[] = {
      {0, 18s, 6},   {6, 18s, 6},  {19, 18s, 7}, {30, 18s, 10},         {200, 18s, 32},
      {30, 17s, 15}, {30, 5s, 30}, {30, 0s, 30}, {30, std::nullopt, 6},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(concurrencyFor(limits, c.contexts, c.budget), c.want)
        << c.contexts << " contexts, " << (c.budget ? std::chrono::duration<double>(*c.budget).count() : -1.0);
  }
}

TEST(FleetService, ManyHangingClustersLeaveTimeForTheReachableOnesAndTheAnswer) {
  // Reads of 1 s and 3.6 s for them: three rounds of ten slots, the third
  // starting 1.6 s before the reads must end.
  const ReadLimits limits{6, 1000ms, 32, 200ms};
  Fixture f(limits);
  std::vector<std::string> names;
  // The zero padding keeps the names ascending, as the port promises its list: "hang-02" comes
  // before "hang-10".
  for (int i = 0; i < 25; ++i) names.push_back("hang-" + std::string(i < 10 ? "0" : "") + std::to_string(i));
  // Last in the order, so they get their slots last.
  for (int i = 0; i < 5; ++i) names.push_back("reachable-" + std::to_string(i));
  f.contexts->contexts = contexts_named(names);
  const auto call = CallContext::with_timeout(3800ms);
  auto r = run(f.service->async_Read(call));
  ASSERT_TRUE(r.ok());
  // Every read ends the reserve before the call does: the answer is on its
  // way while the caller still waits.
  ASSERT_EQ(f.reader->reads.size(), 30u);
  for (const auto& read : f.reader->reads) {
    ASSERT_TRUE(read.deadline) << read.name;
    EXPECT_LE(*read.deadline, *call.deadline() - limits.answerReserve) << read.name;
  }
  // The first two rounds are filled by 20 hanging reads; the last 5 of them share the third with
  // the 5 reachable clusters. With the minimum of 6 slots, 25 hanging reads would need more than
  // four rounds, past the time allowed.
  EXPECT_EQ(f.reader->max_in_flight, 10);
  EXPECT_EQ(r->Totals.Offline, 25);
  EXPECT_EQ(r->Totals.Healthy, 5);
  for (const auto& row : r->Clusters) {
    if (row.Context.Name.starts_with("hang")) {
      EXPECT_EQ(row.Error, "failed to list nodes: context deadline exceeded") << row.Context.Name;
    }
  }
}

TEST(FleetService, AHangingClusterCostsItsOwnLimitAndTheOthersAreRead) {
  // The fields left out keep their defaults, so the reserve is still 2 s, far inside the 60 s
  // call.
  const ReadLimits limits{6, 300ms};
  Fixture f(limits);
  f.contexts->contexts = contexts_named({"a", "hang", "b"});
  auto r = run(f.service->async_Read(CallContext::with_timeout(60s)));
  ASSERT_TRUE(r.ok());
  // Ended by the cluster's own limit, not the call's.
  ASSERT_EQ(f.reader->reads.size(), 3u);
  // Holds because three contexts fit into six slots: no read waits, and they start in the listed
  // order.
  EXPECT_EQ(f.reader->reads[1].name, "hang");
  ASSERT_TRUE(f.reader->reads[1].deadline);
  // The limit starts to run just before the fake notes its start, so the deadline can be at most
  // 300 ms after it, never later.
  EXPECT_LE(*f.reader->reads[1].deadline, f.reader->reads[1].started + limits.perCluster);
  EXPECT_EQ(r->Clusters[0].Status, "healthy");
  EXPECT_EQ(r->Clusters[1].Status, "offline");
  EXPECT_EQ(r->Clusters[1].Error, "failed to list nodes: context deadline exceeded");
  EXPECT_EQ(r->Clusters[2].Status, "healthy");
}

TEST(FleetService, ATaskStillWaitingForASlotWhenTheCallEndsGivesUp) {
  // One slot, held by a read that outlives the call.
  Fixture f(ReadLimits{1, 60s, 1, 0ms});
  f.contexts->contexts = contexts_named({"hang-1", "hang-2"});
  auto r = run(f.service->async_Read(CallContext::with_timeout(300ms)));
  ASSERT_TRUE(r.ok());
  // Compared without order, so the test does not depend on which of the two contexts got the slot.
  // One error comes from the read itself, the other from the wait for a slot.
  std::multiset<std::string> errors{r->Clusters[0].Error, r->Clusters[1].Error};
  EXPECT_EQ(errors, (std::multiset<std::string>{"failed to list nodes: context deadline exceeded",
                                                "Timed out while contacting this cluster."}));
  EXPECT_EQ(r->Totals.Offline, 2);
}

// Without a list there are no rows to mark offline, so this failure ends the whole call, with its
// text unchanged.
TEST(FleetService, AListFailureFailsTheCall) {
  Fixture f;
  f.contexts->failure = "kubeconfig is not loaded";
  auto r = run(f.service->async_Read(CallContext::with_timeout(20s)));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().text(), "kubeconfig is not loaded");
}

TEST(FleetService, ValidateNeedsBothPorts) {
  auto contexts = std::make_shared<FakeContexts>();
  auto reader = std::make_shared<FakeReader>();
  EXPECT_TRUE(Validate(New(contexts, reader)).ok());
  // Covers a null service and each port missing on its own, so a check that looked at one port
  // alone would fail here.
  for (const auto& broken : {std::shared_ptr<Service>(), New(nullptr, reader), New(contexts, nullptr)}) {
    auto st = Validate(broken);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().text(), "fleet service dependencies are not configured");
  }
}

}  // namespace
}  // namespace lumavane::application::fleet
