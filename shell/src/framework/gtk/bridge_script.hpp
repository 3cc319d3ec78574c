#pragma once
// The page's script API, injected before any page script runs:
//   __LUMAVANE__.core.invoke(cmd, args)         -> Promise (rejects with the command's value)
//   __LUMAVANE__.event.listen(name, handler)    -> Promise<unlisten>; handler({event, id, payload})
//   __LUMAVANE__.dialog.open(options)           -> Promise<path | paths | null>
//   __LUMAVANE__.window.startDragging(), .toggleMaximize()
//   __LUMAVANE__.webview.onDragDropEvent(handler) -> Promise<unlisten>;
//       payload {type: "enter" | "over" | "drop" | "leave", paths, position}
// __LUMAVANE_INTERNALS__ is the bridge itself; the program calls its dispatch.
//
// The message channel lives in a script world of its own, out of reach of any
// page script. Its half of the bridge stamps each command with the origin of
// the frame it runs in, which page scripts cannot change; the two halves
// meet through events on the frame's own document.

namespace lumavane::framework {

inline constexpr const char* bridge_world = "lumavane-bridge";
inline constexpr const char* bridge_channel = "lumavane";

// In the bridge world: {id, cmd, args} in; the envelope text out, as it came,
// in the event "lumavane:answer:<id>" (a long reply is not wrapped again). A
// long answer comes as {"ok":true,"fetch":<path>}: its text is read from the
// program's own scheme at that path, once.
inline constexpr const char* channel_script = R"JS((function () {
  'use strict';
  var channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.lumavane;
  if (!channel) return;
  function answer(id, envelope) {
    document.dispatchEvent(new CustomEvent('lumavane:answer:' + id, { detail: envelope }));
  }
  document.addEventListener('lumavane:invoke', function (event) {
    var call;
    try { call = JSON.parse(event.detail); } catch (e) { return; }
    if (!call || typeof call.id !== 'number') return;
    var message = JSON.stringify({ cmd: String(call.cmd), args: call.args, origin: window.origin });
    channel.postMessage(message).then(function (envelope) {
      if (typeof envelope === 'string' && envelope.lastIndexOf('{"ok":true,"fetch":', 0) === 0) {
        fetch(JSON.parse(envelope).fetch, { cache: 'no-store' }).then(function (response) {
          if (!response.ok) throw new Error('status ' + response.status);
          return response.text();
        }).then(function (text) { answer(call.id, text); }, function (e) {
          answer(call.id, JSON.stringify({ ok: false, error: 'Could not read the answer: ' + String(e) }));
        });
        return;
      }
      answer(call.id, envelope);
    }, function (e) {
      answer(call.id, JSON.stringify({ ok: false, error: String(e) }));
    });
  });
})();)JS";

inline constexpr const char* bridge_script = R"JS((function () {
  'use strict';
  if (window.__LUMAVANE_INTERNALS__) return;
  var listeners = new Map();
  var nextId = 1;
  var nextCall = 1;
  function invoke(cmd, args) {
    var id = nextCall++;
    var detail = JSON.stringify({ id: id, cmd: String(cmd), args: args === undefined || args === null ? {} : args });
    return new Promise(function (resolve, reject) {
      var type = 'lumavane:answer:' + id;
      document.addEventListener(type, function answered(event) {
        document.removeEventListener(type, answered);
        var envelope = null;
        try { envelope = typeof event.detail === 'string' ? JSON.parse(event.detail) : null; } catch (e) { envelope = null; }
        if (!envelope || typeof envelope !== 'object') envelope = { ok: false, error: 'invalid command answer' };
        if (envelope.ok) resolve(envelope.value); else reject(envelope.error);
      });
      document.dispatchEvent(new CustomEvent('lumavane:invoke', { detail: detail }));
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
