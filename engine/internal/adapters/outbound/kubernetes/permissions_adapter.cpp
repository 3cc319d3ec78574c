#include "adapters/outbound/kubernetes/permissions_adapter.hpp"

#include <algorithm>
#include <optional>

#include <boost/json/object.hpp>

#include "adapters/outbound/kubernetes/context_client.hpp"
#include "cluster/access/rbac.hpp"
#include "cluster/manager.hpp"
#include "domain/shared/errors.hpp"
#include "domain/shared/text.hpp"
#include "errors/quoted.hpp"
#include "json/decode.hpp"
#include "kube/rest/access_review.hpp"
#include "kube/rest/client.hpp"

namespace lumavane::kubernetes {

namespace asio = boost::asio;
namespace bj = boost::json;
namespace dp = domain::permissions;
namespace access = cluster::access;

namespace permissions_rules {

namespace {

dp::Binding bindingFromSummary(const access::RBACResourceSummary& item, std::vector<std::string>& warnings) {
  const std::string defaultKind = item.kind == access::kClusterRoleBinding ? "ClusterRole" : "Role";
  auto [roleKind, roleName] = splitRoleRef(item.roleRef, defaultKind);
  if (roleName.empty()) warnings.push_back(item.kind + " " + item.meta.name + " has an empty roleRef.");
  dp::Binding b{item.kind, item.meta.name, item.meta.ns, std::move(roleKind), std::move(roleName), {}};
  b.Subjects.reserve(item.subjects.size());
  for (const auto& s : item.subjects) b.Subjects.push_back({s.kind, s.name, s.ns});
  return b;
}

dp::Role roleFromSummary(const access::RBACResourceSummary& item) {
  dp::Role r{item.kind, item.meta.name, item.meta.ns, {}};
  r.Rules.reserve(item.rules.size());
  for (const auto& rule : item.rules)
    r.Rules.push_back({rule.verbs, rule.apiGroups, rule.resources, rule.resourceNames, rule.nonResourceURLs});
  return r;
}

}  // namespace

std::pair<std::string, std::string> splitRoleRef(const std::string& reference, const std::string& defaultKind) {
  const auto ref = shared::TrimSpace(reference);
  if (ref.empty()) return {defaultKind, ""};
  const auto slash = ref.find('/');
  if (slash == std::string::npos) return {defaultKind, ref};
  return {ref.substr(0, slash), ref.substr(slash + 1)};
}

dp::Snapshot snapshotFromRBAC(const access::ListRBACResourcesResult& listed,
                              const std::vector<NamespaceRead>& inNamespaces) {
  dp::Snapshot s;
  auto add = [&s](const access::RBACResourceSummary& item) {
    if (item.kind == access::kRole || item.kind == access::kClusterRole) {
      s.Roles.push_back(roleFromSummary(item));
    } else if (item.kind == access::kRoleBinding || item.kind == access::kClusterRoleBinding) {
      s.Bindings.push_back(bindingFromSummary(item, s.Warnings));
    }
  };
  for (const auto& item : listed.items) add(item);
  // The server's words, without the list's own prefix.
  auto cause_of = [](const Error& e) {
    const auto cause = e.cause();
    return cause ? cause->text() : e.text();
  };
  // A kind that could not be listed leaves the answer partial: a missing
  // binding would otherwise read as "no_subject_binding".
  for (const auto& f : listed.failures) {
    const bool namespaced = f.kind == access::kRole || f.kind == access::kRoleBinding;
    if (!namespaced || inNamespaces.empty()) {
      s.Unread.push_back({f.kind, "", cause_of(f.error)});
      s.Warnings.push_back("Could not list " + f.kind + "s, so this answer may be incomplete: " + cause_of(f.error));
      continue;
    }
    for (const auto& inNamespace : inNamespaces) {
      const auto& there = *inNamespace.listed;
      const auto again = std::find_if(there.failures.begin(), there.failures.end(),
                                      [&](const access::RBACListFailure& g) { return g.kind == f.kind; });
      const auto ns = lumavane::quoted(inNamespace.ns);
      if (again != there.failures.end()) {
        s.Unread.push_back({f.kind, inNamespace.ns, cause_of(again->error)});
        s.Warnings.push_back("Could not list " + f.kind + "s, neither cluster-wide nor in namespace " + ns +
                             ", so this answer may be incomplete: " + cause_of(again->error));
        continue;
      }
      for (const auto& item : there.items) {
        if (item.kind == f.kind) add(item);
      }
      s.Warnings.push_back("Could not list " + f.kind + "s cluster-wide, so only those of namespace " + ns +
                           " were read: " + cause_of(f.error));
    }
  }
  return s;
}

namespace {

struct UserInfo {
  std::string username;
  std::vector<std::string> groups;
  template <class V>
  static void members(V& v, UserInfo& u) {
    v("username", u.username);
    v("groups", u.groups);
  }
};

struct ReviewStatus {
  UserInfo userInfo;
  template <class V>
  static void members(V& v, ReviewStatus& s) {
    v("userInfo", s.userInfo);
  }
};

struct SelfSubjectReview {
  ReviewStatus status;
  template <class V>
  static void members(V& v, SelfSubjectReview& r) {
    v("status", r.status);
  }
};

}  // namespace

Result<dp::Subject> identityFromReview(const bj::value& review) {
  if (!review.is_object() || review.as_object().empty())
    return shared::NewError(shared::kind::internal,
                            "cluster returned no identity: SelfSubjectReview response is empty");
  auto decoded = json::decode<SelfSubjectReview>(review);
  if (!decoded) return Error::wrap(std::move(decoded).error(), "invalid SelfSubjectReview answer");
  auto name = shared::TrimSpace(decoded->status.userInfo.username);
  if (name.empty())
    return shared::NewError(shared::kind::internal, "cluster returned no identity: authenticated username is empty");
  return dp::Subject{dp::subject_kind::user, std::move(name), "", std::move(decoded->status.userInfo.groups)};
}

}  // namespace permissions_rules

asio::awaitable<Result<dp::Snapshot>> PermissionsAdapter::async_ReadSnapshot(CallContext ctx, std::string contextName,
                                                                             std::string ns) {
  if (auto known = CheckNamedContext(*manager_, contextName); !known) co_return std::move(known).error();
  auto listed = co_await access::async_ListRBACResources(*manager_, ctx, contextName, "all");
  if (!listed) co_return std::move(listed).error();
  // A user bound in one namespace may often read the bindings there only.
  const bool namespaced_failed = std::any_of(
      listed->failures.begin(), listed->failures.end(),
      [](const access::RBACListFailure& f) { return f.kind == access::kRole || f.kind == access::kRoleBinding; });
  // The namespace asked about and the context's own, each once.
  std::vector<std::string> wanted;
  if (namespaced_failed) {
    for (auto n : {ns, manager_->GetContextNamespace(contextName)}) {
      if (!n.empty() && std::find(wanted.begin(), wanted.end(), n) == wanted.end()) wanted.push_back(std::move(n));
    }
  }
  std::vector<access::ListRBACResourcesResult> read_there;
  read_there.reserve(wanted.size());
  std::vector<permissions_rules::NamespaceRead> fallbacks;
  for (const auto& n : wanted) {
    auto read = co_await access::async_ListNamespacedRBAC(*manager_, ctx, contextName, n);
    if (!read) continue;
    read_there.push_back(std::move(*read));
    fallbacks.push_back({n, nullptr});
  }
  for (std::size_t i = 0; i < fallbacks.size(); ++i) fallbacks[i].listed = &read_there[i];
  auto snapshot = permissions_rules::snapshotFromRBAC(*listed, fallbacks);
  auto namespaces = co_await manager_->async_ListNamespaces(ctx, contextName);
  if (namespaces) {
    snapshot.Namespaces = std::move(*namespaces);
  } else {
    snapshot.Warnings.push_back("Could not list namespaces: " + namespaces.error().text());
  }
  co_return snapshot;
}

namespace {

// A path is asked about without namespace; a cluster-scoped operation too.
kube::AccessQuestion questionFor(const dp::Operation& op) {
  kube::AccessQuestion q;
  q.verb = op.Verb;
  if (!op.NonResourceURL.empty()) {
    q.non_resource_path = op.NonResourceURL;
  } else {
    q.ns = op.ClusterScoped ? "" : op.Namespace;
    q.group = op.APIGroup;
    q.resource = op.Resource;
    q.subresource = op.Subresource;
    q.name = op.ResourceName;
  }
  return q;
}

dp::AccessReview reviewOf(const kube::AccessAnswer& answer, const char* kind) {
  return dp::AccessReview{answer.allowed, true, answer.reason, answer.evaluation_error, kind};
}

}  // namespace

asio::awaitable<Result<dp::AccessReview>> PermissionsAdapter::async_Review(CallContext ctx, std::string contextName,
                                                                           dp::Subject subject, dp::Operation op) {
  auto client = ClientForNamedContext(*manager_, contextName);
  if (!client) co_return std::move(client).error();
  // Arguments are named: a temporary inside a co_await expression is not
  // safe with every compiler this builds with.
  auto question = questionFor(op);
  auto identity = subject.AuthorizerIdentity();
  kube::SubjectIdentity who{std::move(identity.User), std::move(identity.Groups)};
  auto answer =
      co_await kube::async_subject_access_review(std::move(ctx), *client->client, std::move(question), std::move(who));
  if (!answer) co_return std::move(answer).error();
  co_return reviewOf(*answer, dp::review_kind::subject);
}

asio::awaitable<Result<dp::AccessReview>> PermissionsAdapter::async_ReviewSelf(CallContext ctx, std::string contextName,
                                                                               dp::Operation op) {
  auto client = ClientForNamedContext(*manager_, contextName);
  if (!client) co_return std::move(client).error();
  auto question = questionFor(op);
  auto answer = co_await kube::async_self_access_review(std::move(ctx), *client->client, std::move(question));
  if (!answer) co_return std::move(answer).error();
  co_return reviewOf(*answer, dp::review_kind::self);
}

asio::awaitable<Result<dp::RulesReview>> PermissionsAdapter::async_ReviewSelfRules(CallContext ctx,
                                                                                   std::string contextName,
                                                                                   std::string ns) {
  auto client = ClientForNamedContext(*manager_, contextName);
  if (!client) co_return std::move(client).error();
  auto answer = co_await kube::async_self_rules_review(std::move(ctx), *client->client, ns);
  if (!answer) co_return std::move(answer).error();
  dp::RulesReview review{std::move(ns), {}, answer->incomplete, std::move(answer->evaluation_error)};
  review.Rules.reserve(answer->rules.size());
  for (auto& r : answer->rules)
    review.Rules.push_back({std::move(r.verbs), std::move(r.api_groups), std::move(r.resources),
                            std::move(r.resource_names), std::move(r.non_resource_urls)});
  co_return review;
}

asio::awaitable<Result<dp::Subject>> PermissionsAdapter::async_CurrentIdentity(CallContext ctx,
                                                                               std::string contextName) {
  auto client = ClientForNamedContext(*manager_, contextName);
  if (!client) co_return std::move(client).error();
  bj::value review = bj::object{{"apiVersion", "authentication.k8s.io/v1"}, {"kind", "SelfSubjectReview"}};
  auto answer = co_await client->client->async_create(
      std::move(ctx), kube::ResourcePath::of("authentication.k8s.io", "v1", "selfsubjectreviews"), std::move(review));
  if (!answer) co_return std::move(answer).error();
  co_return permissions_rules::identityFromReview(*answer);
}

std::shared_ptr<PermissionsAdapter> NewPermissionsAdapter(cluster::Manager& manager) {
  return std::make_shared<PermissionsAdapter>(manager);
}

}  // namespace lumavane::kubernetes
