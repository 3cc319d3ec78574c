#pragma once
// GTK, WebKit and JavaScriptCore are not thread-safe: the program calls them
// from the main thread alone, the one that runs the window's event loop.
// Other threads (the run time's, which reads the engine's output) hand work
// over with post_to_main, carrying copies the main thread then owns.

#include <functional>

namespace lumavane::framework {

// Makes the calling thread the main thread; once, before GTK starts.
void mark_main_thread();

// Whether the caller is the thread mark_main_thread marked.
bool on_main_thread();

// At each entry into GTK, WebKit or JavaScriptCore. Off the main thread it
// names `where` on standard error and aborts: such a call corrupts the
// webview's memory silently and crashes it later, far from the cause.
void assert_main_thread(const char* where);

// Queues `task` for the main loop, from any thread, the main one included.
// It never runs on the caller's stack: it runs on the main thread once the
// event loop turns (not at all when the loop has ended).
void post_to_main(std::function<void()> task);

}  // namespace lumavane::framework
