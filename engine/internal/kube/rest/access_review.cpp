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

}  // namespace lumavane::kube
