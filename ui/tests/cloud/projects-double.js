// Stands in for ui/src/projects.js where no document database emulator runs:
// the suite writes documents and errors into window.__PROJECTS_DOUBLE__, which
// delivers them to the page the way a live query would.
const double = (window.__PROJECTS_DOUBLE__ ??= { docs: [], watchers: new Set(), deniedPrefix: 'denied-' });

double.write = (doc) => {
  double.docs = double.docs.filter((d) => d.id !== doc.id).concat([doc]);
  for (const watcher of double.watchers) watcher.deliver();
};

export function watchProjects(uid, onRecords, onError) {
  const watcher = {
    deliver() {
      onRecords(double.docs.filter((d) => d.fields.ownerUid === uid).map((d) => ({ id: d.id, ...d.fields })));
    },
  };
  if (uid.startsWith(double.deniedPrefix)) {
    setTimeout(() => onError(new Error('Missing or insufficient permissions.')), 0);
    return () => {};
  }
  double.watchers.add(watcher);
  setTimeout(() => double.watchers.has(watcher) && watcher.deliver(), 0);
  return () => double.watchers.delete(watcher);
}
