// A default argument that builds an aggregate is built in the caller's
// full-expression: GCC 12 destroys its members twice.
#include "coro.hpp"

struct Options {
  std::string name;
  int limit = 0;
};
task open(int n, Options o = {});
task open_sized(int n, Size s = {1, 2});
task open_named(int n, std::string name = "default");

task cases(Options options) {
  co_await open(1);  // flagged

  // Given, without a destructor, or made by a constructor.
  co_await open(1, options);
  co_await open_sized(1);
  co_await open_named(1);
}
