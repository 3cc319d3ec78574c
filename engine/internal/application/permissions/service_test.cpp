// The permissions service over fake ports: validation, the review's
// reconciliation and the identity checks.

#include "application/permissions/service.hpp"

#include <optional>

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include "domain/shared/errors.hpp"
#include "support/run_to_end.hpp"

namespace lumavane::application::permissions {
namespace {

namespace asio = boost::asio;

// alice may list pods in team; nothing else.
domain::Snapshot team_snapshot() {
  domain::Snapshot s;
  s.Roles.push_back({"Role", "reader", "team", {domain::Rule{{"list"}, {""}, {"pods"}, {}, {}}}});
  s.Bindings.push_back({"RoleBinding", "read", "team", "Role", "reader", {{"User", "alice", ""}}});
  s.Namespaces = {"team"};
  s.Warnings = {"Could not list ClusterRoles, so this answer may be incomplete: forbidden"};
  return s;
}

class FakePorts : public SnapshotReader, public AccessReviewer, public IdentityReader {
 public:
  asio::awaitable<Result<domain::Snapshot>> async_ReadSnapshot(CallContext, std::string context,
                                                               std::string ns) override {
    contexts.push_back(context);
    fallbacks.push_back(ns);
    if (snapshot_failure) co_return *snapshot_failure;
    co_return snapshot;
  }
  asio::awaitable<Result<domain::AccessReview>> async_Review(CallContext, std::string context, domain::Subject subject,
                                                             domain::Operation op) override {
    reviewed.push_back(context + " " + subject.Name + " " + op.Verb);
    if (review_failure) co_return *review_failure;
    co_return review;
  }
  asio::awaitable<Result<domain::AccessReview>> async_ReviewSelf(CallContext, std::string context,
                                                                 domain::Operation op) override {
    reviewed.push_back(context + " self " + op.Verb);
    if (review_failure) co_return *review_failure;
    auto own = review;
    own.Kind = domain::review_kind::self;
    co_return own;
  }
  asio::awaitable<Result<domain::RulesReview>> async_ReviewSelfRules(CallContext, std::string context,
                                                                     std::string ns) override {
    reviewed.push_back(context + " self rules in " + ns);
    if (review_failure) co_return *review_failure;
    co_return domain::RulesReview{ns, {domain::Rule{{"get"}, {""}, {"pods"}, {}, {}}}, false, ""};
  }
  asio::awaitable<Result<domain::Subject>> async_CurrentIdentity(CallContext, std::string context) override {
    contexts.push_back(context);
    if (identity_failure) co_return *identity_failure;
    co_return identity;
  }
  std::vector<std::string> contexts, reviewed, fallbacks;
  domain::Snapshot snapshot = team_snapshot();
  std::optional<Error> snapshot_failure, review_failure, identity_failure;
  domain::AccessReview review{true, true, "", ""};
  domain::Subject identity{"", "kube-admin", "", {"system:masters"}};
};

template <class T>
T run(asio::awaitable<T> op) {
  return test_cluster::run_to_end(std::move(op));
}

class PermissionsService : public testing::Test {
 protected:
  std::shared_ptr<FakePorts> ports_ = std::make_shared<FakePorts>();
  std::shared_ptr<Service> service_ = New(ports_, ports_, ports_);

  Result<domain::Decision> explain(domain::Subject s, domain::Operation op) {
    return run(service_->async_Explain(CallContext::background(), "ctx", std::move(s), std::move(op)));
  }
};

domain::Operation op_of(std::string verb, std::string resource, std::string ns) {
  domain::Operation op;
  op.Verb = std::move(verb);
  op.Resource = std::move(resource);
  op.Namespace = std::move(ns);
  return op;
}

const domain::Subject kAlice{"User", "alice", "", {}};

TEST(PermissionsValidate, RequiredPorts) {
  auto ports = std::make_shared<FakePorts>();
  EXPECT_TRUE(Validate(New(ports, nullptr, ports)).ok());
  auto no_snapshots = Validate(New(nullptr, ports, ports));
  ASSERT_FALSE(no_snapshots.ok());
  EXPECT_EQ(no_snapshots.error().text(), "permissions service snapshot reader is not configured");
  EXPECT_EQ(shared::KindOf(no_snapshots.error()), nullptr);
  auto no_identities = Validate(New(ports, ports, nullptr));
  ASSERT_FALSE(no_identities.ok());
  EXPECT_EQ(no_identities.error().text(), "permissions service identity reader is not configured");
  EXPECT_FALSE(Validate(nullptr).ok());
}

TEST_F(PermissionsService, InvalidRequestsAreRefusedBeforeAnyRead) {
  struct Case {
    domain::Subject subject;
    domain::Operation op;
    std::string error;
  } cases[] = {
      {{"user", "alice", "", {}}, op_of("get", "pods", ""), "subject kind must be User, Group, or ServiceAccount"},
      {{"", "alice", "", {}}, op_of("get", "pods", ""), "subject kind must be User, Group, or ServiceAccount"},
      {{"User", " \t", "", {}}, op_of("get", "pods", ""), "subject name is required"},
      {{"ServiceAccount", "sa", "  ", {}}, op_of("get", "pods", ""), "service account namespace is required"},
      {kAlice, op_of(" ", "pods", ""), "operation verb is required"},
      {kAlice, op_of("get", "  ", ""), "operation resource or nonResourceURL is required"},
  };
  for (const auto& c : cases) {
    auto d = explain(c.subject, c.op);
    ASSERT_FALSE(d.ok()) << c.error;
    EXPECT_EQ(d.error().text(), c.error);
    ASSERT_NE(shared::KindOf(d.error()), nullptr);
    EXPECT_EQ(*shared::KindOf(d.error()), shared::kind::invalid);
  }
  domain::Subject unnamed{"Group", "", "", {}};
  auto effective = run(service_->async_Effective(CallContext::background(), "", unnamed, ""));
  ASSERT_FALSE(effective.ok());
  EXPECT_EQ(effective.error().text(), "subject name is required");
  EXPECT_TRUE(ports_->contexts.empty());
  EXPECT_TRUE(ports_->reviewed.empty());
}

TEST_F(PermissionsService, AURLAloneIsAnOperation) {
  domain::Operation op;
  op.Verb = "get";
  op.NonResourceURL = "/healthz";
  ASSERT_TRUE(explain(kAlice, op).ok());
}

TEST_F(PermissionsService, EffectiveReadsTheNamedContextAndStampsTheTime) {
  const auto before = std::chrono::system_clock::now();
  auto e = run(service_->async_Effective(CallContext::background(), " prod ", kAlice, "team"));
  ASSERT_TRUE(e.ok());
  // Once to learn who the context is, once for the snapshot.
  EXPECT_EQ(ports_->contexts, (std::vector<std::string>{" prod ", " prod "}));
  EXPECT_FALSE(e->ServerRules.has_value());
  EXPECT_EQ(e->NamespaceRules.size(), 1u);
  EXPECT_EQ(e->Warnings.size(), 1u);
  EXPECT_GE(e->GeneratedAt, before);
  EXPECT_TRUE(ports_->reviewed.empty());
  // Roles and bindings refused cluster-wide are read in the namespace asked.
  EXPECT_EQ(ports_->fallbacks, std::vector<std::string>{"team"});
}

TEST_F(PermissionsService, ReadFailuresAreReturnedAsTheyAre) {
  ports_->snapshot_failure = shared::NewError(shared::kind::unavailable, "no client");
  auto e = run(service_->async_Effective(CallContext::background(), "", kAlice, ""));
  ASSERT_FALSE(e.ok());
  EXPECT_EQ(e.error().text(), "no client");
  auto d = explain(kAlice, op_of("list", "pods", "team"));
  ASSERT_FALSE(d.ok());
  EXPECT_EQ(d.error().text(), "no client");
  EXPECT_TRUE(ports_->reviewed.empty());
}

TEST_F(PermissionsService, TheReviewIsReconciledWithTheLocalDecision) {
  const std::string localDenied =
      "User alice has bindings, but no rule grants get on secrets in namespace \"team\". Its bindings that apply "
      "there: RoleBinding read (Role reader). Missing rule: {apiGroups: [\"\"], resources: [\"secrets\"], verbs: "
      "[\"get\"]}.";
  struct Case {
    const char* name;
    domain::Operation op;
    domain::AccessReview review;
    bool allowed;
    std::string reason, summary;
    std::size_t rules;
  } cases[] = {
      {"both allow",
       op_of("list", "pods", "team"),
       {true, true, "", ""},
       true,
       "allowed",
       "User alice can list pods via RoleBinding read in namespace team.",
       1},
      {"server denies a local grant",
       op_of("list", "pods", "team"),
       {false, true, "", ""},
       false,
       "sar_denied",
       "The Kubernetes authorizer denied this operation despite a locally matching rule. Check admission, "
       "authorizers, or group membership.",
       1},
      {"server allows what no rule grants, and says why",
       op_of("get", "secrets", "team"),
       {true, true, "RBAC: via x", ""},
       true,
       "sar_allowed",
       "The Kubernetes authorizer allowed this operation; local RBAC evidence did not find the granting path. "
       "Kubernetes reason: RBAC: via x",
       0},
      {"both deny, with the server's reason",
       op_of("get", "secrets", "team"),
       {false, true, "no RBAC policy", ""},
       false,
       "no_matching_rule",
       localDenied + " Kubernetes reason: no RBAC policy",
       0},
      {"both deny, no reason",
       op_of("get", "secrets", "team"),
       {false, true, "", ""},
       false,
       "no_matching_rule",
       localDenied,
       0},
      {"a review that is not authoritative changes nothing",
       op_of("get", "secrets", "team"),
       {true, false, "", ""},
       false,
       "no_matching_rule",
       localDenied,
       0},
  };
  for (const auto& c : cases) {
    ports_->review = c.review;
    auto d = explain(kAlice, c.op);
    ASSERT_TRUE(d.ok()) << c.name;
    EXPECT_EQ(d->Allowed, std::optional<bool>(c.allowed)) << c.name;
    // A rule is missing only where none matched and the server grants nothing.
    EXPECT_EQ(d->MissingRule.has_value(), !c.allowed && c.rules == 0) << c.name;
    EXPECT_EQ(d->Reason, c.reason) << c.name;
    EXPECT_EQ(d->Summary, c.summary) << c.name;
    EXPECT_EQ(d->MatchedRules.size(), c.rules) << c.name;
    ASSERT_TRUE(d->SAR.has_value()) << c.name;
    EXPECT_EQ(d->SAR->Reason, c.review.Reason) << c.name;
    EXPECT_EQ(d->Warnings.size(), 1u) << c.name;
  }
  EXPECT_EQ(ports_->reviewed.front(), "ctx alice list");
}

TEST_F(PermissionsService, WithoutAReviewTheDecisionStaysLocalAndSaysSo) {
  ports_->review_failure = Error("selfsubjectaccessreviews is forbidden");
  auto failed = explain(kAlice, op_of("list", "pods", "team"));
  ASSERT_TRUE(failed.ok());
  EXPECT_EQ(failed->Allowed, std::optional<bool>(true));
  EXPECT_FALSE(failed->SAR.has_value());
  EXPECT_EQ(failed->Warnings.back(),
            "SubjectAccessReview could not be completed: selfsubjectaccessreviews is forbidden");

  auto unreviewed = New(ports_, nullptr, ports_);
  auto listPods = op_of("list", "pods", "team");
  auto local = run(unreviewed->async_Explain(CallContext::background(), "", kAlice, listPods));
  ASSERT_TRUE(local.ok());
  EXPECT_EQ(local->Allowed, std::optional<bool>(true));
  EXPECT_FALSE(local->SAR.has_value());
  EXPECT_EQ(local->Warnings.back(),
            "SubjectAccessReview is not configured; the decision is based on local RBAC rules only.");
}

// The context's own user, as the cluster reports it, is asked about with its
// own credentials: it may not read the RBAC objects or review others.
TEST_F(PermissionsService, TheCurrentIdentityIsAnsweredByTheServerItself) {
  ports_->identity = {"", "alice", "", {"system:authenticated"}};
  ports_->review = {true, true, "RBAC: allowed by RoleBinding \"read/team\"", ""};
  auto own = explain(kAlice, op_of("get", "secrets", "team"));
  ASSERT_TRUE(own.ok());
  EXPECT_EQ(own->Allowed, std::optional<bool>(true));
  EXPECT_EQ(own->Reason, "sar_allowed");
  EXPECT_TRUE(own->Summary.ends_with(" Kubernetes reason: RBAC: allowed by RoleBinding \"read/team\"")) << own->Summary;
  ASSERT_TRUE(own->SAR.has_value());
  EXPECT_EQ(own->SAR->Kind, "SelfSubjectAccessReview");
  EXPECT_EQ(ports_->reviewed, std::vector<std::string>{"ctx self get"});

  // The same user given other groups is still that user, as it is.
  ports_->reviewed.clear();
  auto grouped = explain({"User", "alice", "", {"devs"}}, op_of("get", "secrets", "team"));
  ASSERT_TRUE(grouped.ok());
  EXPECT_EQ(grouped->SAR->Kind, "SelfSubjectAccessReview");
  EXPECT_EQ(ports_->reviewed, std::vector<std::string>{"ctx self get"});
  EXPECT_EQ(grouped->Warnings.back(),
            "The API server answers for the current user as it is, and it is not in these groups: devs.");

  // Someone else is reviewed as such.
  ports_->reviewed.clear();
  auto other = explain({"User", "bob", "", {}}, op_of("get", "secrets", "team"));
  ASSERT_TRUE(other.ok());
  EXPECT_EQ(other->SAR->Kind, "SubjectAccessReview");
  EXPECT_EQ(ports_->reviewed, std::vector<std::string>{"ctx bob get"});

  // Not knowing who the context is means asking as for anyone else.
  ports_->reviewed.clear();
  ports_->identity_failure = Error("selfsubjectreviews: connection refused");
  ASSERT_TRUE(explain(kAlice, op_of("get", "secrets", "team")).ok());
  EXPECT_EQ(ports_->reviewed, std::vector<std::string>{"ctx alice get"});
}

TEST_F(PermissionsService, AFailedSelfReviewLeavesTheLocalAnswerAndSaysWhich) {
  ports_->identity = {"", "alice", "", {"system:authenticated"}};
  ports_->review_failure = Error("timed out");
  auto d = explain(kAlice, op_of("list", "pods", "team"));
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(d->Allowed, std::optional<bool>(true));
  EXPECT_FALSE(d->SAR.has_value());
  EXPECT_EQ(d->Warnings.back(), "SelfSubjectAccessReview could not be completed: timed out");
  // No second try as a review of others, which the user may not make.
  EXPECT_EQ(ports_->reviewed, std::vector<std::string>{"ctx self list"});

  auto e = run(service_->async_Effective(CallContext::background(), "ctx", kAlice, "team"));
  ASSERT_TRUE(e.ok());
  EXPECT_FALSE(e->ServerRules.has_value());
  EXPECT_EQ(e->Warnings.back(), "SelfSubjectRulesReview could not be completed: timed out");
}

TEST_F(PermissionsService, TheCurrentIdentitysEffectiveAccessCarriesTheServersRulesInTheNamespaceAsked) {
  ports_->identity = {"", "alice", "", {"system:authenticated"}};
  auto e = run(service_->async_Effective(CallContext::background(), "ctx", kAlice, "team"));
  ASSERT_TRUE(e.ok());
  ASSERT_TRUE(e->ServerRules.has_value());
  EXPECT_EQ(e->ServerRules->Namespace, "team");
  ASSERT_EQ(e->ServerRules->Rules.size(), 1u);
  EXPECT_EQ(e->ServerRules->Rules[0].Resources, std::vector<std::string>{"pods"});
  // The local evaluation stays beside it.
  EXPECT_EQ(e->NamespaceRules.size(), 1u);
  EXPECT_EQ(ports_->reviewed, std::vector<std::string>{"ctx self rules in team"});

  auto nowhere = run(service_->async_Effective(CallContext::background(), "ctx", kAlice, ""));
  ASSERT_TRUE(nowhere.ok());
  EXPECT_FALSE(nowhere->ServerRules.has_value());
  EXPECT_EQ(nowhere->Warnings.back(), "SelfSubjectRulesReview was not asked: no namespace was given.");
  EXPECT_EQ(ports_->reviewed.size(), 1u);

  // Without a reviewer there is no one to ask.
  auto unreviewed = New(ports_, nullptr, ports_);
  auto local = run(unreviewed->async_Effective(CallContext::background(), "ctx", kAlice, "team"));
  ASSERT_TRUE(local.ok());
  EXPECT_FALSE(local->ServerRules.has_value());
}

// The current user given without its groups is evaluated with the groups
// the server reports, so a binding to one of them is found.
TEST_F(PermissionsService, TheCurrentUserIsEvaluatedWithItsReportedGroups) {
  ports_->identity = {"", "alice", "", {"devs", "system:authenticated"}};
  ports_->snapshot.Roles.push_back(
      {"Role", "secret-reader", "team", {domain::Rule{{"get"}, {""}, {"secrets"}, {}, {}}}});
  ports_->snapshot.Bindings.push_back(
      {"RoleBinding", "devs-read", "team", "Role", "secret-reader", {{"Group", "devs", ""}}});
  auto d = explain(kAlice, op_of("get", "secrets", "team"));
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(d->Reason, "allowed");
  EXPECT_EQ(d->Summary, "User alice can get secrets via RoleBinding devs-read in namespace team.");
  EXPECT_EQ(d->Warnings.size(), 1u) << "no group was given that the user is not in";
}

TEST_F(PermissionsService, RoleBindingsAreReadInTheNamespaceAskedWhenTheyMayNotBeListedEverywhere) {
  domain::Operation nodes = op_of("list", "nodes", "");
  nodes.ClusterScoped = true;
  domain::Operation path;
  path.Verb = "get";
  path.NonResourceURL = "/healthz";
  path.Namespace = "team";
  for (const auto& op : {op_of("list", "pods", "team"), nodes, path}) ASSERT_TRUE(explain(kAlice, op).ok());
  EXPECT_EQ(ports_->fallbacks, (std::vector<std::string>{"team", "", ""}));
}

// A denial over bindings the engine could not read, with no review to
// settle it, is no answer.
TEST_F(PermissionsService, WhatCanBeReadNeitherLocallyNorByTheServerIsNotDenied) {
  ports_->snapshot.Unread = {{"ClusterRoleBinding", "", "clusterrolebindings is forbidden"},
                             {"RoleBinding", "team", "rolebindings is forbidden"},
                             {"Role", "prod", "roles is forbidden"}};
  ports_->review_failure = Error("subjectaccessreviews is forbidden");
  const domain::Subject bob{"User", "bob", "", {}};
  auto d = explain(bob, op_of("get", "pods", "team"));
  ASSERT_TRUE(d.ok());
  EXPECT_FALSE(d->Allowed.has_value());
  EXPECT_EQ(d->Reason, "cannot_read_rbac");
  EXPECT_EQ(d->Summary,
            "Cannot tell whether User bob can get pods in namespace \"team\": the RBAC objects that could grant it "
            "cannot be read, and the SubjectAccessReview could not be completed.");
  EXPECT_EQ(d->Refused, (std::vector<std::string>{
                            "ClusterRoleBindings: clusterrolebindings is forbidden",
                            "RoleBindings in namespace \"team\": rolebindings is forbidden",
                            "SubjectAccessReview: subjectaccessreviews is forbidden",
                        }));
  EXPECT_FALSE(d->MissingRule.has_value());
  EXPECT_FALSE(d->SAR.has_value());

  // Without a reviewer no one can settle it either.
  auto unreviewed = New(ports_, nullptr, ports_);
  auto getPods = op_of("get", "pods", "team");
  auto local = run(unreviewed->async_Explain(CallContext::background(), "", bob, getPods));
  ASSERT_TRUE(local.ok());
  EXPECT_EQ(local->Reason, "cannot_read_rbac");
  EXPECT_FALSE(local->Allowed.has_value());

  // A grant found stands; so does a denial only readable kinds could change.
  auto granted = explain(kAlice, op_of("list", "pods", "team"));
  ASSERT_TRUE(granted.ok());
  EXPECT_EQ(granted->Allowed, std::optional<bool>(true));
  ports_->snapshot.Unread = {{"Role", "prod", "roles is forbidden"}};
  auto readable = explain(bob, op_of("get", "pods", "team"));
  ASSERT_TRUE(readable.ok());
  EXPECT_EQ(readable->Allowed, std::optional<bool>(false));
  EXPECT_EQ(readable->Reason, "no_subject_binding");

  // The server's own answer settles it.
  ports_->snapshot.Unread = {{"ClusterRoleBinding", "", "clusterrolebindings is forbidden"}};
  ports_->review_failure.reset();
  ports_->review = {false, true, "", ""};
  auto reviewed = explain(bob, op_of("get", "pods", "team"));
  ASSERT_TRUE(reviewed.ok());
  EXPECT_EQ(reviewed->Allowed, std::optional<bool>(false));
  EXPECT_TRUE(reviewed->Refused.empty());
}

// The current identity's denial over bindings it may not read is told from
// the rules the server reports for it there; someone else's stays as the
// snapshot tells it.
TEST_F(PermissionsService, ADenialOverUnreadBindingsIsToldFromTheServersRulesForTheIdentity) {
  ports_->snapshot = {};
  ports_->snapshot.Unread = {{"ClusterRoleBinding", "", "clusterrolebindings is forbidden"}};
  ports_->review = {false, true, "", ""};
  ports_->identity = {"", "bob", "", {"system:authenticated"}};
  const domain::Subject bob{"User", "bob", "", {}};
  auto own = explain(bob, op_of("delete", "pods", "team"));
  ASSERT_TRUE(own.ok());
  EXPECT_EQ(own->Allowed, std::optional<bool>(false));
  EXPECT_EQ(own->Reason, "no_matching_rule");
  EXPECT_TRUE(
      own->Summary.starts_with("User bob holds the rules the API server reports in namespace \"team\", but "
                               "none grants delete on pods. Its verbs on pods there: get."))
      << own->Summary;
  EXPECT_EQ(ports_->reviewed, (std::vector<std::string>{"ctx self delete", "ctx self rules in team"}));

  ports_->reviewed.clear();
  const domain::Subject carol{"User", "carol", "", {}};
  auto other = explain(carol, op_of("delete", "pods", "team"));
  ASSERT_TRUE(other.ok());
  EXPECT_EQ(other->Reason, "no_subject_binding");
  EXPECT_EQ(ports_->reviewed, std::vector<std::string>{"ctx carol delete"});
}

TEST_F(PermissionsService, CurrentIdentity) {
  auto id = run(service_->async_CurrentIdentity(CallContext::background(), "dev"));
  ASSERT_TRUE(id.ok());
  EXPECT_EQ(id->Kind, "User");
  EXPECT_EQ(id->Name, "kube-admin");
  EXPECT_EQ(id->Groups, std::vector<std::string>{"system:masters"});
  EXPECT_EQ(ports_->contexts, std::vector<std::string>{"dev"});

  ports_->identity.Name = "  ";
  auto blank = run(service_->async_CurrentIdentity(CallContext::background(), ""));
  ASSERT_FALSE(blank.ok());
  EXPECT_EQ(blank.error().text(), "cluster returned no identity: authenticated username is empty");
  EXPECT_EQ(*shared::KindOf(blank.error()), shared::kind::internal);

  ports_->identity_failure = Error("connection refused");
  auto failed = run(service_->async_CurrentIdentity(CallContext::background(), ""));
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().text(), "connection refused");

  Service without(ports_, ports_, nullptr);
  auto missing = run(without.async_CurrentIdentity(CallContext::background(), ""));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().text(), "permissions service identity reader is not configured");
  EXPECT_EQ(*shared::KindOf(missing.error()), shared::kind::internal);
}

}  // namespace
}  // namespace lumavane::application::permissions
