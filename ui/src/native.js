// The only module that touches the native bridge. Every call answers a promise, also
// when the bridge is missing, so callers handle one kind of failure.

function bridge() {
  const api = window.__QUENBY__;
  if (!api) throw new Error('The desktop bridge is not available.');
  return api;
}

export async function invoke(command, args = {}) {
  return bridge().invoke(command, args);
}

// handler receives the payload; answers the function that stops listening.
export async function listen(event, handler) {
  return bridge().listen(event, (message) => handler(message?.payload));
}

// The chosen folder as text, or null when the user cancels.
export async function pickFolder() {
  return bridge().call('dialog', 'open', { directory: true, multiple: false });
}

export async function openUrl(url) {
  return bridge().call('opener', 'open_url', { url });
}

// The URLs the program was started with, or null.
export async function startDeepLinks() {
  return bridge().call('deep-link', 'get_current');
}

// handler receives each new list of URL texts.
export async function listenDeepLinks(handler) {
  return listen('deep-link://new-url', handler);
}
