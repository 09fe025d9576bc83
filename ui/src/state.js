// The page's one state object and the values derived from it on demand.

export function initialState() {
  return {
    user: null,
    authReady: false,
    projectsReady: false,
    cloudProjects: [],
    localProjects: [],
    statuses: [],
    history: [],
    conflicts: [],
    conflictPath: '',
    prefs: null,
    selectedId: null,
    screen: 'project',
    tab: 'overview',
    query: '',
    adding: false,
    authCode: '',
    error: '',
    busy: false,
    indicators: [],
    syncingId: null,
    syncedId: null,
    message: '',
  };
}

export const state = initialState();

// Kept beside the state: the root element and the end function of the website-projects
// subscription (null when none), which the cloud side sets.
export const page = {
  app: null,
  unsubscribeProjects: null,
};

export function resetState() {
  Object.assign(state, initialState());
  page.unsubscribeProjects = null;
}

export function displayId(project) {
  return project.cloud_project_id ? project.cloud_project_id : project.id;
}

export function knownIds(s = state) {
  const ids = new Set();
  for (const project of s.localProjects) {
    ids.add(project.id);
    if (project.cloud_project_id) ids.add(project.cloud_project_id);
  }
  return ids;
}

export function localProjectOf(id, s = state) {
  return s.localProjects.find((p) => p.id === id || p.cloud_project_id === id) ?? null;
}

export function statusOf(id, s = state) {
  return s.statuses.find((status) => status.id === id) ?? null;
}

export function indicatorOf(id, s = state) {
  return s.indicators.find((i) => i.id === id || i.cloudProjectId === id) ?? null;
}

export function cloudProjectOf(id, s = state) {
  return s.cloudProjects.find((doc) => doc.id === id) ?? null;
}

// The selected project as the project view shows it: the website document when there is
// one, else the local record in the same shape.
export function selectedProject(s = state) {
  if (s.selectedId === null || s.selectedId === undefined) return null;
  const doc = cloudProjectOf(s.selectedId, s);
  if (doc) return doc;
  const local = s.localProjects.find((p) => displayId(p) === s.selectedId || p.id === s.selectedId);
  if (!local) return null;
  return {
    id: displayId(local),
    name: local.name,
    githubRepo: local.github_repo,
    scope: local.team ? 'team' : 'personal',
  };
}

export function firstLocalDisplayId(s = state) {
  return s.localProjects.length > 0 ? displayId(s.localProjects[0]) : null;
}
