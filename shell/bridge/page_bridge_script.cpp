/*
 * Builds the script that gives a page its promise-based API over the web channel. Requests wait on
 * one ready promise, so a page may call before the channel is open. A reply settles its promise at
 * once, or stores the settle function under the pending number until commandAnswered brings the
 * result. Missing arguments are sent as an empty object, and arguments that cannot be serialised
 * reject without reaching the native side. A listener's handler is stored only once its id has
 * come back, and unlistening drops the handler first, so events still on their way are ignored.
 */
#include <QFile>

#include "bridge/page_bridge.h"

namespace {
// Defines the page's whole view of the native side. Arguments travel as one
// JSON text so that the native side decodes every value itself.
constexpr const char* kBridgeApi = R"JS(
(function () {
  "use strict";
  if (window.__QUENBY__ || typeof QWebChannel === "undefined" || !window.qt || !qt.webChannelTransport) return;
  const ready = new Promise(function (resolve) {
    new QWebChannel(qt.webChannelTransport, function (channel) { resolve(channel.objects.quenby); });
  });
  const handlers = new Map();
  // Calls answered {"pending": call}: their answer comes later as a signal,
  // always after that reply, as both travel in order over the one transport.
  const pending = new Map();
  ready.then(function (bridge) {
    bridge.eventEmitted.connect(function (text) {
      const message = JSON.parse(text);
      const handler = handlers.get(message.id);
      if (handler) handler({ event: message.event, id: message.id, payload: message.payload });
    });
    bridge.commandAnswered.connect(function (text) {
      const answer = JSON.parse(text);
      const settle = pending.get(answer.call);
      if (!settle) return;
      pending.delete(answer.call);
      settle(answer);
    });
  });
  function request(kind, group, name, args) {
    let text;
    try {
      text = JSON.stringify(args === undefined ? {} : args);
    } catch (e) {
      return Promise.reject(String(e));
    }
    if (text === undefined) text = "null";
    return ready.then(function (bridge) {
      return new Promise(function (resolve, reject) {
        const settle = function (answer) {
          if (answer.ok) resolve(answer.value); else reject(answer.error);
        };
        bridge.request(kind, group, String(name), text, function (reply) {
          const answer = JSON.parse(reply);
          if (answer.pending !== undefined) pending.set(answer.pending, settle); else settle(answer);
        });
      });
    });
  }
  const api = {
    invoke: function (command, args) { return request("invoke", "", command, args); },
    call: function (group, name, args) { return request("call", String(group), name, args); },
    listen: function (event, handler) {
      return api.call("event", "listen", { event: event }).then(function (id) {
        handlers.set(id, handler);
        return function () {
          handlers.delete(id);
          return api.call("event", "unlisten", { event: event, id: id }).then(function () {});
        };
      });
    },
  };
  Object.freeze(api);
  Object.defineProperty(window, "__QUENBY__", { value: api, writable: false, configurable: false });
})();
)JS";
}  // namespace

QString page_bridge_script() {
    // Qt's own client, read at run time so that it always matches the library.
    QFile client(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    // Our part returns early when QWebChannel is undefined, so without Qt's client there is
    // nothing useful to inject.
    if (!client.open(QIODevice::ReadOnly)) return {};
    // The order matters: our function runs as soon as it is read and tests for QWebChannel, which
    // the client before it must have defined.
    return QString::fromUtf8(client.readAll()) + QString::fromUtf8(kBridgeApi);
}
