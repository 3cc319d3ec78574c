#pragma once
// All supervisor state lives on one strand; that strand stands in for the
// asynchronous mutexes, so no lock is ever held across a suspension point.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/strand.hpp>

namespace lumavane::supervisor {

namespace asio = boost::asio;

using Strand = asio::strand<asio::any_io_executor>;

template <class T = void>
using Task = asio::awaitable<T, Strand>;

}  // namespace lumavane::supervisor
