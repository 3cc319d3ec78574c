#pragma once
// "May I?": a SelfSubjectAccessReview for the client's own identity, the
// same question about another identity, and "what may I do here?" as a
// SelfSubjectRulesReview.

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

// One rule as the API server reports it: resource rules leave `non_resource_urls`
// empty, non-resource rules carry only verbs and URLs.
struct ReportedRule {
  std::vector<std::string> verbs;
  std::vector<std::string> api_groups;
  std::vector<std::string> resources;
  std::vector<std::string> resource_names;
  std::vector<std::string> non_resource_urls;
};

struct RulesAnswer {
  std::vector<ReportedRule> rules;  // resource rules, then non-resource rules
  bool incomplete = false;
  std::string evaluation_error;
};

boost::json::value rules_review_object(const std::string& ns);
Result<RulesAnswer> decode_rules_answer(const boost::json::value& review);
// The rules of the client's own identity in `ns` ("" asks for none but the
// cluster-wide ones).
boost::asio::awaitable<Result<RulesAnswer>> async_self_rules_review(CallContext ctx, Client& client, std::string ns);

}  // namespace lumavane::kube
