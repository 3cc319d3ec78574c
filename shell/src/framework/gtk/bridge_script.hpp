#pragma once
// The page's script API, injected before any page script runs:
//   __LUMAVANE__.core.invoke(cmd, args)         -> Promise (rejects with the command's value)
//   __LUMAVANE__.event.listen(name, handler)    -> Promise<unlisten>; handler({event, id, payload})
//   __LUMAVANE__.dialog.open(options)           -> Promise<path | paths | null>
//   __LUMAVANE__.window.startDragging(), .toggleMaximize()
//   __LUMAVANE__.webview.onDragDropEvent(handler) -> Promise<unlisten>;
//       payload {type: "enter" | "over" | "drop" | "leave", paths, position}
// __LUMAVANE_INTERNALS__ is the bridge itself; the program calls its dispatch.

namespace lumavane::framework {

inline constexpr const char* bridge_script = R"JS((function () {
  'use strict';
  if (window.__LUMAVANE_INTERNALS__) return;
  var channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.lumavane;
  if (!channel) return;
  var listeners = new Map();
  var nextId = 1;
  function invoke(cmd, args) {
    var message = JSON.stringify({ cmd: String(cmd), args: args === undefined || args === null ? {} : args });
    return channel.postMessage(message).then(function (envelope) {
      var answer = JSON.parse(envelope);
      if (answer.ok) return answer.value;
      throw answer.error;
    });
  }
  function dispatch(event, payload) {
    var handlers = listeners.get(event);
    if (!handlers) return;
    Array.from(handlers).forEach(function (entry) {
      try { entry[1]({ event: event, id: entry[0], payload: payload }); } catch (e) { console.error(e); }
    });
  }
  function listen(event, handler) {
    var id = nextId++;
    if (!listeners.has(event)) listeners.set(event, new Map());
    listeners.get(event).set(id, handler);
    return Promise.resolve(function unlisten() {
      var handlers = listeners.get(event);
      if (!handlers) return;
      handlers.delete(id);
      if (handlers.size === 0) listeners.delete(event);
    });
  }
  var freeze = Object.freeze;
  Object.defineProperty(window, '__LUMAVANE_INTERNALS__', { value: freeze({ invoke: invoke, dispatch: dispatch }) });
  Object.defineProperty(window, '__LUMAVANE__', { value: freeze({
    core: freeze({ invoke: invoke }),
    event: freeze({ listen: listen }),
    dialog: freeze({ open: function (options) { return invoke('plugin:dialog|open', { options: options || {} }); } }),
    window: freeze({
      startDragging: function () { return invoke('plugin:window|start_dragging', {}); },
      toggleMaximize: function () { return invoke('plugin:window|toggle_maximize', {}); }
    }),
    webview: freeze({ onDragDropEvent: function (handler) { return listen('lumavane://drag-drop', handler); } })
  }) });
})();)JS";

}  // namespace lumavane::framework
