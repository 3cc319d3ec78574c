#pragma once
// "May I?": a SelfSubjectAccessReview for the client's own identity.

#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/json/value.hpp>

#include "calls/call_context.hpp"
#include "errors/result.hpp"

namespace lumavane::kube {

class Client;

// Resource attributes; empty members are left out. With `non_resource_path`
// set the review is about that path and `verb` alone.
struct AccessQuestion {
  std::string verb;
  std::string group;
  std::string version;
  std::string resource;
  std::string subresource;
  std::string name;
  std::string ns;  // "" for all namespaces or a cluster-scoped resource
  std::string non_resource_path;
};

struct AccessAnswer {
  bool allowed = false;
  bool denied = false;
  std::string reason;
  std::string evaluation_error;
};

// The review object sent for `q`.
boost::json::value access_review_object(const AccessQuestion& q);
// The status of a review answer.
Result<AccessAnswer> decode_access_answer(const boost::json::value& review);

boost::asio::awaitable<Result<AccessAnswer>> async_self_access_review(CallContext ctx, Client& client,
                                                                      AccessQuestion q);

// The same question about another identity: `user` (left out when empty) in
// `groups`, as a SubjectAccessReview.
struct SubjectIdentity {
  std::string user;
  std::vector<std::string> groups;
};
boost::json::value subject_access_review_object(const AccessQuestion& q, const SubjectIdentity& who);
boost::asio::awaitable<Result<AccessAnswer>> async_subject_access_review(CallContext ctx, Client& client,
                                                                         AccessQuestion q, SubjectIdentity who);

}  // namespace lumavane::kube
