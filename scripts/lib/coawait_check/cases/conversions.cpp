// Objects a constructor builds or a function returns in a co_await's
// full-expression: GCC 12 destroys them once, so none is refused.
#include "coro.hpp"

task cases(std::string_view view, std::shared_ptr<int> p, std::string a) {
  co_await send_text("literal");
  co_await send_text(std::string(view));
  co_await send_text_ref(a + "suffix");
  co_await send_text(make_text());
  co_await send_ptr(p);
  co_await send_ptr(std::make_shared<int>(1));
  co_await send_lines(std::vector<std::string>(2));
  co_await send_text(std::to_string(co_await number()));
}
