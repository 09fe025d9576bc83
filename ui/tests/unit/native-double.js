// A recording double of window.__QUENBY__ for the flows. An answer is a value, a
// function of the arguments (whose throw or rejection becomes the call's rejection),
// or rejected(text).
export function rejected(reason) {
  return { rejected: reason };
}

export function installNativeDouble(answers = {}) {
  const double = {
    calls: [],
    answers: { ...answers },
    handlers: new Map(),
    keys() {
      return this.calls.map((c) => c.key);
    },
    argsOf(key) {
      return this.calls.filter((c) => c.key === key).map((c) => c.args);
    },
    emit(event, payload) {
      for (const handler of this.handlers.get(event) ?? []) handler({ event, payload });
    },
  };
  const answer = async (key, args) => {
    double.calls.push({ key, args: structuredClone(args) });
    const value = double.answers[key];
    if (value && typeof value === 'object' && 'rejected' in value) throw value.rejected;
    const result = typeof value === 'function' ? await value(args) : value;
    return result === undefined ? null : structuredClone(result);
  };
  window.__QUENBY__ = {
    invoke: (command, args = {}) => answer(command, args),
    call: (group, name, args = {}) => answer(`${group}:${name}`, args),
    listen: async (event, handler) => {
      double.calls.push({ key: 'event:listen', args: { event } });
      if (!double.handlers.has(event)) double.handlers.set(event, []);
      double.handlers.get(event).push(handler);
      return async () => {};
    },
  };
  return double;
}

// Lets every pending promise chain (the double answers at once) run to its end.
export async function settle() {
  for (let i = 0; i < 200; i += 1) await Promise.resolve();
}
