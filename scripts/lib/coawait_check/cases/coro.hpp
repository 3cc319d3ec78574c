// Just enough of a coroutine library for the cases: a task, a few awaited
// functions and the types they take.
#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct task {
  struct promise_type {
    task get_return_object() { return {}; }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { std::terminate(); }
  };
  ~task() {}
  bool await_ready() { return false; }
  void await_suspend(std::coroutine_handle<>) {}
  void await_resume() {}
};

template <class T>
struct value_task {
  struct promise_type {
    value_task get_return_object() { return {}; }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_value(T) {}
    void unhandled_exception() { std::terminate(); }
  };
  ~value_task() {}
  bool await_ready() { return false; }
  void await_suspend(std::coroutine_handle<>) {}
  T await_resume();
};

struct number {
  bool await_ready() { return true; }
  void await_suspend(std::coroutine_handle<>) {}
  int await_resume() { return 1; }
};

// Members with destructors, and none.
struct Request {
  std::string path;
  int tries = 0;
};
struct Size {
  int cols;
  int rows;
};

task send(Request r);
task send_ref(const Request& r);
task send_text(std::string text);
task send_text_ref(const std::string& text);
task send_size(Size s);
task send_ptr(std::shared_ptr<int> p);
task send_lines(std::vector<std::string> lines);
std::string make_text();
Request make_request();
int consume(const Request& r, int n);

template <class F>
task call(F f) {
  f();
  co_return;
}
