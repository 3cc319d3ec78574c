// Coroutines in templates are read in their instantiations; the implicit
// co_awaits of a coroutine lambda's body are no part of the expression that
// makes the lambda.
#include "coro.hpp"

template <class P>
std::function<task(std::string)> handler(int rules) {
  return [rules](std::string text) -> task {
    P p{};
    co_await send_text(std::move(text));
    co_await send(Request{.path = p.path, .tries = rules});  // flagged
  };
}

template <class T>
task forward(T value) {
  co_await send_text(value.path);
  co_await send_ref(T{value.path, 2});  // flagged
}

auto made = handler<Request>(1);
auto forwarded = forward(Request{});
