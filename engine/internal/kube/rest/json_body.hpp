#pragma once
// Reading an answer's body as JSON while it arrives: each piece read off the
// connection goes straight into Boost.JSON's incremental parser, so a large
// list is decoded by the time its last byte is in. Values are allocated from
// a monotonic resource that the returned value keeps alive.

#include <cstddef>

#include <boost/asio/awaitable.hpp>
#include <boost/json/parse_options.hpp>
#include <boost/json/value.hpp>

#include "errors/result.hpp"
#include "kube/transport/request.hpp"

namespace lumavane::kube {

// Depth limit for answers: custom resource schemas nest far deeper than
// Boost.JSON's default of 32.
boost::json::parse_options kube_parse_options();

boost::asio::awaitable<Result<boost::json::value>> async_read_json(Reply& reply, std::size_t limit,
                                                                   std::string description);

}  // namespace lumavane::kube
