#pragma once
// Failures of the supervisor are texts: they travel to the interface as they are.

#include <boost/system/result.hpp>

#include <string>
#include <utility>

namespace lumavane::supervisor {

struct Failure {
  std::string text;
};

template <class T>
using Result = boost::system::result<T, Failure>;

inline Failure fail(std::string text) { return Failure{std::move(text)}; }

}  // namespace lumavane::supervisor
