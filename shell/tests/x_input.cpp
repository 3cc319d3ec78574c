#include "x_input.hpp"

#include "desktop_probe.hpp"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <poll.h>

#include <chrono>
#include <cstring>
#include <sstream>
#include <vector>

namespace lumavane::testing {

namespace {

Display* as_display(void* display) { return static_cast<Display*>(display); }

KeySym keysym_of(const std::string& name) {
  static const std::pair<const char*, const char*> aliases[] = {
      {"ctrl", "Control_L"}, {"shift", "Shift_L"}, {"/", "slash"}, {".", "period"},
      {"-", "minus"},        {"_", "underscore"},  {" ", "space"}, {":", "colon"}};
  for (const auto& [alias, real] : aliases)
    if (name == alias) return XStringToKeysym(real);
  return XStringToKeysym(name.c_str());
}

}  // namespace

XInput::XInput() : display_(XOpenDisplay(nullptr)) {}

XInput::~XInput() {
  if (display_) XCloseDisplay(as_display(display_));
}

bool XInput::focus(const std::string& title) {
  if (!display_) return false;
  const auto window = wait_for_window(title, std::chrono::seconds(5));
  if (!window) return false;
  XRaiseWindow(as_display(display_), window->id);
  XSetInputFocus(as_display(display_), window->id, RevertToParent, CurrentTime);
  XSync(as_display(display_), False);
  focused_ = window->id;
  return true;
}

void XInput::key(const std::string& chord) {
  std::vector<KeyCode> held;
  std::istringstream parts(chord);
  for (std::string part; std::getline(parts, part, '+');) {
    const KeySym sym = keysym_of(part.empty() ? "+" : part);
    const KeyCode code = XKeysymToKeycode(as_display(display_), sym);
    if (code == 0) continue;
    // A character that sits on the shifted level of its key needs Shift.
    if (XkbKeycodeToKeysym(as_display(display_), code, 0, 0) != sym &&
        XkbKeycodeToKeysym(as_display(display_), code, 0, 1) == sym) {
      const KeyCode shift = XKeysymToKeycode(as_display(display_), XStringToKeysym("Shift_L"));
      XTestFakeKeyEvent(as_display(display_), shift, True, CurrentTime);
      held.push_back(shift);
    }
    XTestFakeKeyEvent(as_display(display_), code, True, CurrentTime);
    held.push_back(code);
  }
  for (auto it = held.rbegin(); it != held.rend(); ++it)
    XTestFakeKeyEvent(as_display(display_), *it, False, CurrentTime);
  XSync(as_display(display_), False);
}

void XInput::type(const std::string& text) {
  for (char c : text) key(std::string(1, c));
}

void XInput::click(int x, int y, int button) {
  int root_x = x, root_y = y;
  Window child = 0;
  if (focused_)
    XTranslateCoordinates(as_display(display_), focused_, DefaultRootWindow(as_display(display_)), x, y, &root_x,
                          &root_y, &child);
  XTestFakeMotionEvent(as_display(display_), -1, root_x, root_y, CurrentTime);
  XTestFakeButtonEvent(as_display(display_), button, True, CurrentTime);
  XTestFakeButtonEvent(as_display(display_), button, False, CurrentTime);
  XSync(as_display(display_), False);
}

ClipboardOwner::ClipboardOwner(std::string text) : text_(std::move(text)), display_(XOpenDisplay(nullptr)) {
  if (!display_) return;
  window_ = XCreateSimpleWindow(as_display(display_), DefaultRootWindow(as_display(display_)), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(as_display(display_), XInternAtom(as_display(display_), "CLIPBOARD", False), window_, CurrentTime);
  XSync(as_display(display_), False);
  owning_ = XGetSelectionOwner(as_display(display_), XInternAtom(as_display(display_), "CLIPBOARD", False)) == window_;
  thread_ = std::thread([this] { serve(); });
}

ClipboardOwner::~ClipboardOwner() {
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
  if (display_) XCloseDisplay(as_display(display_));
}

void ClipboardOwner::serve() {
  const Atom targets = XInternAtom(as_display(display_), "TARGETS", False);
  const Atom utf8 = XInternAtom(as_display(display_), "UTF8_STRING", False);
  const Atom plain = XInternAtom(as_display(display_), "text/plain;charset=utf-8", False);
  const Atom offered[] = {targets, utf8, XA_STRING, plain};
  pollfd connection{ConnectionNumber(as_display(display_)), POLLIN, 0};
  while (!stopping_) {
    if (!XPending(as_display(display_))) {
      poll(&connection, 1, 100);
      continue;
    }
    XEvent event;
    XNextEvent(as_display(display_), &event);
    if (event.type != SelectionRequest) continue;
    const XSelectionRequestEvent& request = event.xselectionrequest;
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = request.display;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    reply.property = request.property ? request.property : request.target;
    if (request.target == targets) {
      XChangeProperty(as_display(display_), request.requestor, reply.property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(offered), 4);
    } else if (request.target == utf8 || request.target == XA_STRING || request.target == plain) {
      XChangeProperty(as_display(display_), request.requestor, reply.property, request.target, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(text_.data()), static_cast<int>(text_.size()));
    } else {
      reply.property = None;
    }
    XSendEvent(as_display(display_), request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    XFlush(as_display(display_));
  }
}

}  // namespace lumavane::testing
