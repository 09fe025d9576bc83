// A recording double of the native bridge, installed before the page's script runs.
// `scenario.answers` maps a command (or "group:name" for framework calls) to its answer,
// or to { reject: text }. Tests read window.__bridgeCalls and send events with window.__emit.
export function installBridge(scenario) {
  const calls = [];
  const handlers = new Map();
  window.__bridgeCalls = calls;
  window.__QUENBY_TEST_USER__ = scenario.user ?? null;
  window.__QUENBY_TEST_CLOUD__ = scenario.cloudProjects ?? [];
  window.__emit = (event, payload) => {
    for (const handler of handlers.get(event) ?? []) handler({ event, payload });
  };
  const answer = (key, args) => {
    calls.push({ key, args: JSON.parse(JSON.stringify(args ?? {})) });
    const value = scenario.answers?.[key];
    if (value && typeof value === 'object' && 'reject' in value) return Promise.reject(value.reject);
    return Promise.resolve(value === undefined ? null : JSON.parse(JSON.stringify(value)));
  };
  window.__QUENBY__ = {
    invoke: (command, args = {}) => answer(command, args),
    call: (group, name, args = {}) => answer(`${group}:${name}`, args),
    listen: (event, handler) => {
      calls.push({ key: 'event:listen', args: { event } });
      if (!handlers.has(event)) handlers.set(event, []);
      handlers.get(event).push(handler);
      return Promise.resolve(async () => {});
    },
  };
}
