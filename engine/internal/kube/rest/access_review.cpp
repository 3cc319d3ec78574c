#include "kube/rest/access_review.hpp"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "json/decode.hpp"
#include "kube/rest/client.hpp"

namespace lumavane::kube {

namespace asio = boost::asio;
namespace bj = boost::json;

namespace {

struct ReviewStatus {
  bool allowed = false;
  bool denied = false;
  std::string reason;
  std::string evaluationError;
  template <class V>
  static void members(V& v, ReviewStatus& r) {
    v("allowed", r.allowed);
    v("denied", r.denied);
    v("reason", r.reason);
    v("evaluationError", r.evaluationError);
  }
};

struct Review {
  ReviewStatus status;
  template <class V>
  static void members(V& v, Review& r) {
    v("status", r.status);
  }
};

struct ResourceRule {
  std::vector<std::string> verbs, apiGroups, resources, resourceNames;
  template <class V>
  static void members(V& v, ResourceRule& r) {
    v("verbs", r.verbs);
    v("apiGroups", r.apiGroups);
    v("resources", r.resources);
    v("resourceNames", r.resourceNames);
  }
};

struct NonResourceRule {
  std::vector<std::string> verbs, nonResourceURLs;
  template <class V>
  static void members(V& v, NonResourceRule& r) {
    v("verbs", r.verbs);
    v("nonResourceURLs", r.nonResourceURLs);
  }
};

struct RulesStatus {
  std::vector<ResourceRule> resourceRules;
  std::vector<NonResourceRule> nonResourceRules;
  bool incomplete = false;
  std::string evaluationError;
  template <class V>
  static void members(V& v, RulesStatus& r) {
    v("resourceRules", r.resourceRules);
    v("nonResourceRules", r.nonResourceRules);
    v("incomplete", r.incomplete);
    v("evaluationError", r.evaluationError);
  }
};

struct RulesReview {
  RulesStatus status;
  template <class V>
  static void members(V& v, RulesReview& r) {
    v("status", r.status);
  }
};

void put(bj::object& o, std::string_view key, const std::string& value) {
  if (!value.empty()) o[key] = value;
}

}  // namespace

bj::value access_review_object(const AccessQuestion& q) {
  bj::object spec;
  if (!q.non_resource_path.empty()) {
    bj::object attrs;
    attrs["path"] = q.non_resource_path;
    put(attrs, "verb", q.verb);
    spec["nonResourceAttributes"] = std::move(attrs);
  } else {
    bj::object attrs;
    put(attrs, "namespace", q.ns);
    put(attrs, "verb", q.verb);
    put(attrs, "group", q.group);
    put(attrs, "version", q.version);
    put(attrs, "resource", q.resource);
    put(attrs, "subresource", q.subresource);
    put(attrs, "name", q.name);
    spec["resourceAttributes"] = std::move(attrs);
  }
  bj::object review;
  review["apiVersion"] = "authorization.k8s.io/v1";
  review["kind"] = "SelfSubjectAccessReview";
  review["spec"] = std::move(spec);
  return review;
}

Result<AccessAnswer> decode_access_answer(const bj::value& review) {
  auto decoded = json::decode<Review>(review);
  if (!decoded) return Error::wrap(std::move(decoded).error(), "invalid access review answer");
  const auto& st = decoded->status;
  return AccessAnswer{st.allowed, st.denied, st.reason, st.evaluationError};
}

bj::value subject_access_review_object(const AccessQuestion& q, const SubjectIdentity& who) {
  auto review = access_review_object(q);
  auto& o = review.as_object();
  o["kind"] = "SubjectAccessReview";
  auto& spec = o["spec"].as_object();
  put(spec, "user", who.user);
  bj::array groups;
  for (const auto& g : who.groups) groups.emplace_back(g);
  spec["groups"] = std::move(groups);
  return review;
}

asio::awaitable<Result<AccessAnswer>> async_subject_access_review(CallContext ctx, Client& client, AccessQuestion q,
                                                                  SubjectIdentity who) {
  auto answer = co_await client.async_create(std::move(ctx),
                                             ResourcePath::of("authorization.k8s.io", "v1", "subjectaccessreviews"),
                                             subject_access_review_object(q, who));
  if (!answer) co_return std::move(answer).error();
  co_return decode_access_answer(*answer);
}

asio::awaitable<Result<AccessAnswer>> async_self_access_review(CallContext ctx, Client& client, AccessQuestion q) {
  auto answer = co_await client.async_create(std::move(ctx),
                                             ResourcePath::of("authorization.k8s.io", "v1", "selfsubjectaccessreviews"),
                                             access_review_object(q));
  if (!answer) co_return std::move(answer).error();
  co_return decode_access_answer(*answer);
}

bj::value rules_review_object(const std::string& ns) {
  bj::object spec;
  put(spec, "namespace", ns);
  return bj::object{{"apiVersion", "authorization.k8s.io/v1"}, {"kind", "SelfSubjectRulesReview"}, {"spec", spec}};
}

Result<RulesAnswer> decode_rules_answer(const bj::value& review) {
  auto decoded = json::decode<RulesReview>(review);
  if (!decoded) return Error::wrap(std::move(decoded).error(), "invalid rules review answer");
  auto& st = decoded->status;
  RulesAnswer out{{}, st.incomplete, std::move(st.evaluationError)};
  out.rules.reserve(st.resourceRules.size() + st.nonResourceRules.size());
  for (auto& r : st.resourceRules)
    out.rules.push_back(
        {std::move(r.verbs), std::move(r.apiGroups), std::move(r.resources), std::move(r.resourceNames), {}});
  for (auto& r : st.nonResourceRules)
    out.rules.push_back({std::move(r.verbs), {}, {}, {}, std::move(r.nonResourceURLs)});
  return out;
}

asio::awaitable<Result<RulesAnswer>> async_self_rules_review(CallContext ctx, Client& client, std::string ns) {
  auto answer = co_await client.async_create(std::move(ctx),
                                             ResourcePath::of("authorization.k8s.io", "v1", "selfsubjectrulesreviews"),
                                             rules_review_object(ns));
  if (!answer) co_return std::move(answer).error();
  co_return decode_rules_answer(*answer);
}

}  // namespace lumavane::kube
