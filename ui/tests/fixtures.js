// Records as the native commands and the website answer them, for the page's tests.

export const user = { uid: 'u1', displayName: 'Ada Lovelace', email: 'ada@example.test' };

export function project(id, fields = {}) {
  return { id, name: id, folder: '', github_repo: '', team: false, cloud_project_id: '', ...fields };
}

export const localProjects = [
  project('handbook', {
    name: 'Team handbook',
    folder: '/home/ada/docs/handbook',
    github_repo: 'quenby/handbook',
    team: true,
    cloud_project_id: 'cloud-handbook',
  }),
  project('notes', {
    name: 'Release notes & <drafts>',
    folder: '/home/ada/docs/release-notes',
    github_repo: 'git@github.test:quenby/release-notes.git',
  }),
  project('onboarding', { name: 'Onboarding guide', github_repo: 'quenby/onboarding' }),
];

export const statuses = [
  { id: 'handbook', state: 'synced', detail: 'Pushed 2 files · 1 trigger fired' },
  { id: 'notes', state: 'conflict', detail: 'Pull stopped on 2 conflicting files' },
];

export const preferences = {
  debounce_ms: 45000,
  pull_interval_secs: 300,
  run_on_startup: true,
  sync_mode: 'auto',
  invoke_url: '',
  owner_name: 'Ada Lovelace',
  owner_email: 'ada@example.test',
};

export const indicators = [
  { id: 'handbook', cloudProjectId: 'cloud-handbook', push: true, pull: false },
  { id: 'notes', cloudProjectId: '', push: true, pull: true },
];

export const history = [
  {
    sha: '3f9a2c41d0e6b7a8c9d0e1f2a3b4c5d6e7f8a9b0',
    author: 'Ada Lovelace',
    email: 'ada@example.test',
    timestamp: '2024-05-01T10:20:30Z',
    summary: 'quenby: sync local edits',
    files: ['guide/intro.md', '.quenby/_history.json', 'guide/setup.md', 'faq.md', 'api/auth.md', 'api/keys.md'],
  },
  {
    sha: 'a17c03be55f2',
    author: 'Grace Hopper',
    email: 'grace@example.test',
    timestamp: '2024-04-30T08:02:11+02:00',
    summary: 'Explain the release checklist',
    files: ['checklist.md'],
  },
];

export const conflicts = [
  {
    path: 'docs/changelog.md',
    mine: { label: 'HEAD', commit: '3f9a2c4', message: 'quenby: sync local edits', text: '## 1.4\n- Faster sync\n- New panel' },
    theirs: { label: 'origin/main', commit: 'b81d9e0', message: 'Edit on the website', text: '## 1.4\n- Quicker sync' },
  },
  {
    path: 'docs/roadmap.md',
    mine: { label: '', commit: '3f9a2c4', message: 'quenby: sync local edits', text: 'Q3: sharing' },
    theirs: { label: '', commit: 'b81d9e0', message: 'Roadmap update', text: '   ' },
  },
];

export const cloudProjects = [
  { id: 'cloud-handbook', name: 'Team handbook', githubRepo: 'quenby/handbook', backend: 'Firestore', scope: 'team', lastTriggerFire: 'publish', lastTriggerAt: '2024-05-01 10:21' },
  { id: 'cloud-api', name: 'API reference', githubRepo: 'quenby/api-reference', scope: 'personal' },
  { id: 'cloud-blog', name: 'Engineering blog', backend: 'Hosting' },
];

// The answers of a machine with the fixture's projects, for the bridge double.
export function answers(overrides = {}) {
  return {
    list_projects: localProjects,
    project_statuses: statuses,
    get_preferences: preferences,
    sync_indicators: indicators,
    project_history: history,
    project_conflicts: [],
    ...overrides,
  };
}
