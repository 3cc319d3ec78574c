// Braced aggregates built in a co_await's full-expression: GCC 12 destroys
// the members twice when they have destructors.
#include "coro.hpp"

struct Outer {
  Request inner;
};
task send_outer(Outer o);

struct Held {
  std::string text;
  bool await_ready() { return true; }
  void await_suspend(std::coroutine_handle<>) {}
  void await_resume() {}
};

task cases(std::string path, Request named) {
  co_await send(Request{.path = path});   // flagged
  co_await send_ref(Request{path, 1});    // flagged
  co_await send({.path = path});          // flagged
  co_await send_outer(Outer{{path, 1}});  // flagged
  co_await Held{path};                    // flagged
  // Beside the co_await.
  int n = consume(Request{path, 1}, co_await number());  // flagged
  (void)n;

  // Members without destructors, a named aggregate, a function's result.
  co_await send_size(Size{1, 2});
  Request request{.path = path};
  co_await send(request);
  co_await send(std::move(named));
  co_await send(make_request());
  Request after{path, 1};
  (void)after;
}

// Around the co_await: a temporary, a variable or a new object. Only a
// temporary shows whether the type has a destructor, so the others are
// refused whatever their members.
value_task<Request> around(std::string path) {
  Request variable{path, co_await number()};                   // flagged
  auto copied = Request{path, co_await number()};              // flagged
  delete new Request{path, co_await number()};                 // flagged
  Size size{1, co_await number()};                             // flagged
  co_await send_size({.cols = 1, .rows = co_await number()});  // flagged
  int scalar{co_await number()};
  int tries = co_await number();
  Request named{path, tries};
  (void)variable, (void)copied, (void)size, (void)scalar, (void)named;
  co_return Request{path, co_await number()};  // flagged
}
