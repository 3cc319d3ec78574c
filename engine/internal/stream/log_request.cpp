#include "stream/log_request.hpp"

#include <charconv>

namespace lumavane::stream {

namespace {

std::int64_t tail_length(const std::string& text) {
  std::int64_t n = 0;
  const char* begin = text.data();
  const char* end = begin + text.size();
  // A plus sign is part of a base-10 integer, as a minus sign is.
  if (begin != end && *begin == '+' && end - begin > 1 && begin[1] != '-') ++begin;
  auto [at, ec] = std::from_chars(begin, end, n);
  if (ec != std::errc() || at != end || n <= 0) return kDefaultTailLines;
  return n;
}

}  // namespace

kube::LogOptions LogStreamRequest::log_options() const {
  kube::LogOptions o;
  o.container = container;
  o.tail_lines = tail_lines;
  o.timestamps = timestamps;
  o.follow = follow;
  o.previous = previous;
  return o;
}

LogStreamRequest read_log_request(const QueryValues& query) {
  LogStreamRequest r;
  r.context = query.get("context");
  r.namespace_name = query.get("namespace");
  r.pod = query.get("pod");
  r.container = query.get("container");
  r.tail_lines = tail_length(query.get("tailLines"));
  r.timestamps = query.get("timestamps") == "true";
  r.follow = query.get("follow") == "true";
  r.previous = query.get("previous") == "true";
  return r;
}

}  // namespace lumavane::stream
