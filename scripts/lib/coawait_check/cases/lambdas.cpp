// Lambdas whose captures have destructors, built in a co_await's
// full-expression: GCC 12 destroys the captures twice.
#include "coro.hpp"

struct Owner {
  std::string text;
  task run();
};

task Owner::run() {
  auto owned = std::make_unique<int>(1);
  int n = 2;
  co_await call([text = text] { (void)text; });                   // flagged
  co_await call([p = std::move(owned)] { (void)p; });             // flagged
  co_await call(std::function<void()>([s = text] { (void)s; }));  // flagged

  // Captures without destructors, and a named lambda.
  co_await call([this] { (void)text; });
  co_await call([&] { (void)text; });
  co_await call([n] { (void)n; });
  co_await call([] {});
  auto named = [copy = text] { (void)copy; };
  co_await call(std::move(named));

  // Captures holding a co_await, named or not.
  auto counted = [count = co_await number()] { (void)count; };  // flagged
  counted();

  // A co_await in the body of a lambda has its own full-expression.
  co_await call([&]() -> task {
    co_await send(Request{text, 1});  // flagged
    Request r{text, 1};
    co_await send(r);
  });
}
