#include "main_thread.hpp"

#include <glib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace lumavane::framework {

namespace {

std::atomic<std::thread::id> main_thread_id{};

}  // namespace

void mark_main_thread() { main_thread_id.store(std::this_thread::get_id()); }

bool on_main_thread() { return main_thread_id.load() == std::this_thread::get_id(); }

void assert_main_thread(const char* where) {
  if (on_main_thread()) return;
  std::fprintf(stderr, "lumavane: %s called off the main thread\n", where);
  std::fflush(stderr);
  std::abort();
}

void post_to_main(std::function<void()> task) {
  // An idle source of the default context, not g_main_context_invoke: that
  // one runs the task at once on the calling thread whenever no thread owns
  // the context, as while the setup step blocks the main thread and while
  // the window is being built, with the engine already writing notifications.
  auto* boxed = new std::function<void()>(std::move(task));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace lumavane::framework
