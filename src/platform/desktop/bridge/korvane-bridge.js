// The page's way to the native side, added by the window before any page script runs.
//   __KORVANE__.invoke(cmd, args)   a promise of the command's reply; it rejects with the
//                                   message text itself (a string, never an Error)
//   __KORVANE__.listen(event, fn)   fn({event, payload}) for each event; returns unlisten()
//   __KORVANE__.convertFileSrc(p)   the asset address of a local file
//   __KORVANE__.dispatch(name, p)   how the native side delivers an event
(function () {
  'use strict';
  if (window.__KORVANE__) return;
  var listeners = new Map();

  function reasonText(reason) {
    if (typeof reason === 'string') return reason;
    if (reason && typeof reason.message === 'string') return reason.message;
    return String(reason);
  }

  function invoke(cmd, args) {
    var handlers = window.webkit && window.webkit.messageHandlers;
    if (!handlers || !handlers.korvane) return Promise.reject('The native side cannot be reached');
    var message = { cmd: String(cmd), args: args === undefined || args === null ? {} : args };
    return handlers.korvane.postMessage(message).then(function (text) {
      var reply;
      try {
        reply = JSON.parse(text);
      } catch (error) {
        throw 'The native side sent a malformed reply';
      }
      if (reply && Object.prototype.hasOwnProperty.call(reply, 'err')) throw reply.err;
      return reply ? reply.ok : undefined;
    }, function (reason) {
      throw reasonText(reason);
    });
  }

  function listen(event, handler) {
    var name = String(event);
    var set = listeners.get(name);
    if (!set) {
      set = new Set();
      listeners.set(name, set);
    }
    var entry = { handler: handler };
    set.add(entry);
    return function unlisten() {
      set.delete(entry);
    };
  }

  function dispatch(name, payload) {
    var set = listeners.get(name);
    if (!set) return;
    Array.from(set).forEach(function (entry) {
      try {
        entry.handler({ event: name, payload: payload });
      } catch (error) {
        console.error(error);
      }
    });
  }

  function convertFileSrc(path) {
    return 'asset://localhost/' + encodeURIComponent(String(path));
  }

  Object.defineProperty(window, '__KORVANE__', {
    value: Object.freeze({ invoke: invoke, listen: listen, dispatch: dispatch, convertFileSrc: convertFileSrc }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
