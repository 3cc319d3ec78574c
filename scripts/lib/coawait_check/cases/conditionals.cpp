// Conditional expressions yielding an object with a destructor in a
// co_await's full-expression: GCC 12 destroys the object twice.
#include "coro.hpp"

task cases(bool ready, std::string text, std::string other, std::shared_ptr<int> p) {
  co_await send_text(ready ? std::string("a") : text);  // flagged
  co_await send_text_ref(ready ? make_text() : text);   // flagged
  co_await send_ptr(p ?: std::make_shared<int>(1));     // flagged

  // Yielding an lvalue, or a value without a destructor.
  co_await send_text_ref(ready ? text : other);
  co_await send_size(Size{ready ? 1 : 2, 3});
  auto chosen = ready ? text : other;
  co_await send_text(std::move(chosen));
}
