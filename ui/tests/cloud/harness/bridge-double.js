// Stands in for the shell's injected bridge: records every invoke and call,
// answers from window.__BRIDGE_DOUBLE__, and lets the suite emit events.
(() => {
  const double = {
    calls: [],
    localProjects: [],
    callbackUrl: "http://127.0.0.1:47001/callback",
    startUrls: null,
    handlers: new Map(),
    emit(event, payload) {
      for (const handler of double.handlers.get(event) ?? []) handler({ event, payload });
    },
  };
  const answers = {
    list_projects: () => double.localProjects,
    project_statuses: () => [],
    get_preferences: () => ({ debounce_ms: 300000, pull_interval_secs: 300, run_on_startup: true, sync_mode: "auto" }),
    sync_indicators: () => [],
    project_history: () => [],
    project_conflicts: () => [],
    begin_desktop_auth: () => double.callbackUrl,
    install_project: (args) => {
      double.localProjects.push({ id: args.id, name: args.name, folder: "", github_repo: args.githubRepo, team: args.team, cloud_project_id: "" });
      return null;
    },
    set_commit_author: () => null,
  };
  window.__BRIDGE_DOUBLE__ = double;
  window.__QUENBY__ = {
    async invoke(command, args = {}) {
      double.calls.push({ kind: "invoke", command, args });
      const answer = answers[command];
      if (!answer) throw `unknown command ${command}`;
      return answer(args);
    },
    async call(group, name, args = {}) {
      double.calls.push({ kind: "call", group, name, args });
      if (group === "deep-link" && name === "get_current") return double.startUrls;
      return null;
    },
    async listen(event, handler) {
      double.calls.push({ kind: "listen", event });
      if (!double.handlers.has(event)) double.handlers.set(event, []);
      double.handlers.get(event).push(handler);
      return async () => {};
    },
  };
})();
