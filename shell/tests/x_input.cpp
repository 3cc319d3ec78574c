#include "x_input.hpp"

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

std::optional<Window> find_titled(Display* display, Window window, const std::string& title) {
  char* name = nullptr;
  if (XFetchName(display, window, &name) && name) {
    const bool match = title == name;
    XFree(name);
    XWindowAttributes attributes;
    if (match && XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable)
      return window;
  }
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, window, &root, &parent, &children, &count)) return std::nullopt;
  std::optional<Window> found;
  for (unsigned i = 0; i < count && !found; ++i) found = find_titled(display, children[i], title);
  if (children) XFree(children);
  return found;
}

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
  if (display_) XCloseDisplay(display_);
}

bool XInput::focus(const std::string& title) {
  if (!display_) return false;
  auto window = find_titled(display_, DefaultRootWindow(display_), title);
  if (!window) return false;
  XRaiseWindow(display_, *window);
  XSetInputFocus(display_, *window, RevertToParent, CurrentTime);
  XSync(display_, False);
  focused_ = *window;
  return true;
}

void XInput::key(const std::string& chord) {
  std::vector<KeyCode> held;
  std::istringstream parts(chord);
  for (std::string part; std::getline(parts, part, '+');) {
    const KeySym sym = keysym_of(part.empty() ? "+" : part);
    const KeyCode code = XKeysymToKeycode(display_, sym);
    if (code == 0) continue;
    // A character that sits on the shifted level of its key needs Shift.
    if (XkbKeycodeToKeysym(display_, code, 0, 0) != sym && XkbKeycodeToKeysym(display_, code, 0, 1) == sym) {
      const KeyCode shift = XKeysymToKeycode(display_, XStringToKeysym("Shift_L"));
      XTestFakeKeyEvent(display_, shift, True, CurrentTime);
      held.push_back(shift);
    }
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    held.push_back(code);
  }
  for (auto it = held.rbegin(); it != held.rend(); ++it) XTestFakeKeyEvent(display_, *it, False, CurrentTime);
  XSync(display_, False);
}

void XInput::type(const std::string& text) {
  for (char c : text) key(std::string(1, c));
}

void XInput::click(int x, int y, int button) {
  int root_x = x, root_y = y;
  Window child = 0;
  if (focused_) XTranslateCoordinates(display_, focused_, DefaultRootWindow(display_), x, y, &root_x, &root_y, &child);
  XTestFakeMotionEvent(display_, -1, root_x, root_y, CurrentTime);
  XTestFakeButtonEvent(display_, button, True, CurrentTime);
  XTestFakeButtonEvent(display_, button, False, CurrentTime);
  XSync(display_, False);
}

ClipboardOwner::ClipboardOwner(std::string text) : text_(std::move(text)), display_(XOpenDisplay(nullptr)) {
  if (!display_) return;
  window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(display_, XInternAtom(display_, "CLIPBOARD", False), window_, CurrentTime);
  XSync(display_, False);
  owning_ = XGetSelectionOwner(display_, XInternAtom(display_, "CLIPBOARD", False)) == window_;
  thread_ = std::thread([this] { serve(); });
}

ClipboardOwner::~ClipboardOwner() {
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
  if (display_) XCloseDisplay(display_);
}

void ClipboardOwner::serve() {
  const Atom targets = XInternAtom(display_, "TARGETS", False);
  const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
  const Atom plain = XInternAtom(display_, "text/plain;charset=utf-8", False);
  const Atom offered[] = {targets, utf8, XA_STRING, plain};
  pollfd connection{ConnectionNumber(display_), POLLIN, 0};
  while (!stopping_) {
    if (!XPending(display_)) {
      poll(&connection, 1, 100);
      continue;
    }
    XEvent event;
    XNextEvent(display_, &event);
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
      XChangeProperty(display_, request.requestor, reply.property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(offered), 4);
    } else if (request.target == utf8 || request.target == XA_STRING || request.target == plain) {
      XChangeProperty(display_, request.requestor, reply.property, request.target, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(text_.data()), static_cast<int>(text_.size()));
    } else {
      reply.property = None;
    }
    XSendEvent(display_, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    XFlush(display_);
  }
}

}  // namespace lumavane::testing
