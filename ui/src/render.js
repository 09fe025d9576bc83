// Markup of every screen, built as text from the state. Values that come from outside
// (state, command results, website documents, the user record) always pass escapeHtml;
// fixed texts and computed numbers go in as they are.
import {
  escapeHtml as esc,
  syncMarks,
  initials,
  userName,
  githubWebAddress,
  shortHash,
  historyTime,
  fileList,
  clipSide,
  intervalSecs,
  SYNC_MODE_HINTS,
} from './format.js';
import {
  displayId,
  knownIds,
  localProjectOf,
  statusOf,
  indicatorOf,
  cloudProjectOf,
  selectedProject,
} from './state.js';
import { plusIcon, outwardIcon, checkCircleIcon, linkOffIcon, githubIcon } from './icons.js';
import { githubWebUrl, githubHost, hasCloudSettings } from './settings.js';

export const NO_CLOUD_SETTINGS = 'This build has no cloud settings, so sign-in is not available.';

export const SYNCED_MESSAGE = 'Synced with GitHub';

// Which set of handlers the drawn markup needs: none, the sign-in card's or the shell's.
export function screenOf(s) {
  if (!s.authReady) return 'starting';
  return s.user ? 'shell' : 'signin';
}

// `cloud`: whether the build can sign in at all (its cloud settings are real).
export function pageMarkup(s, { cloud = hasCloudSettings } = {}) {
  const screen = screenOf(s);
  let body;
  if (screen === 'starting') body = '<main class="gate"><p class="fine">Starting…</p></main>';
  else if (screen === 'signin') body = `<main class="gate">${signinCard(s, cloud)}</main>`;
  else body = `<div class="shell">${rail(s)}${mainArea(s)}</div>`;
  return `<div class="window">${toolbar(s)}${body}</div>`;
}

function toolbar(s) {
  return (
    '<header class="toolbar"><div class="toolbar-brand">Quenby <em>Dade</em></div>' +
    (s.user ? toolbarSync(s) : '') +
    '</header>'
  );
}

function toolbarSync(s) {
  if (s.syncingId !== null) return '<button id="toolbar-sync" type="button" disabled>Syncing…</button>';
  if (s.syncedId === 'all') return '<button id="toolbar-sync" class="synced" type="button">Synced</button>';
  const push = s.indicators.filter((i) => i.push === true).length;
  const pull = s.indicators.filter((i) => i.pull === true).length;
  return `<button id="toolbar-sync" type="button">${syncMarks(push, pull)}Sync</button>`;
}

function lines(s) {
  return (
    (s.error ? `<p class="err" role="alert">${esc(s.error)}</p>` : '') +
    (s.message ? `<p class="ok" role="status">${esc(s.message)}</p>` : '')
  );
}

// Without a cloud to sign in to, the card only says so: nothing on it could be
// pressed to any end.
function signinCard(s, cloud) {
  return (
    '<section class="gate-card">' +
    '<img class="mark" src="/icon-128.png" width="48" height="48" alt="">' +
    '<h1>Sign in</h1>' +
    (cloud ? signinControls(s) : `<p class="lead">${NO_CLOUD_SETTINGS}</p>`) +
    lines(s) +
    '</section>'
  );
}

function signinControls(s) {
  const busy = s.busy ? ' disabled' : '';
  return (
    '<p class="lead">Continue with the Quenby Dade account that owns your notes.</p>' +
    `<button id="signin" type="button"${busy}>${s.busy ? 'Signing in…' : 'Continue with Quenby Dade'}</button>` +
    '<p class="fine">Opens your browser, then returns to this window.</p>' +
    '<div class="or" aria-hidden="true">or</div>' +
    '<label>Desktop auth code' +
    `<input id="auth-code" type="text" placeholder="Code from the website" value="${esc(s.authCode)}" autocomplete="off" spellcheck="false">` +
    '</label>' +
    `<button id="redeem" class="ghost" type="button"${busy}>Redeem code</button>`
  );
}

function emptyPanel(bold, text) {
  return `<div class="empty">${bold ? `<b>${bold}</b>` : ''}<p>${text}</p></div>`;
}

function matches(query, name, repo) {
  return `${name} ${repo}`.toLowerCase().includes(query.toLowerCase());
}

// One collator for every comparison: localeCompare builds a new one per call.
const collator = new Intl.Collator();

function byName(a, b) {
  return collator.compare(String(a.name), String(b.name));
}

// The rail's entries for local projects; a website document's name and repository win.
export function localEntries(s) {
  const entries = s.localProjects.map((p) => {
    const id = displayId(p);
    const doc = cloudProjectOf(id, s);
    return {
      id,
      name: doc?.name ?? p.name ?? '',
      githubRepo: doc?.githubRepo || p.github_repo || doc?.backend || '',
      linked: Boolean(p.folder),
    };
  });
  return entries.filter((e) => matches(s.query, e.name, e.githubRepo)).sort(byName);
}

export function addableDocuments(s) {
  const known = knownIds(s);
  return s.cloudProjects.filter(
    (doc) => !known.has(doc.id) && matches(s.query, doc.name ?? '', doc.githubRepo ?? ''),
  );
}

function projectList(s) {
  if (s.adding) {
    const docs = addableDocuments(s);
    if (docs.length === 0) {
      return emptyPanel('', s.projectsReady ? 'Every website project is already on this computer.' : 'Loading projects…');
    }
    return docs
      .map(
        (doc) =>
          `<button class="project-row" type="button" data-install="${esc(doc.id)}">` +
          `<span class="row-name"><b>${esc(doc.name)}</b><span class="tag">${esc(doc.githubRepo || doc.backend || 'project')}</span></span>` +
          '<span class="tag">Add</span></button>',
      )
      .join('');
  }
  const entries = localEntries(s);
  if (entries.length === 0) return emptyPanel('No projects on this computer.', 'Use + to choose projects from the website.');
  return entries
    .map((e) => {
      const mark = e.linked
        ? `<span class="link-mark ok" role="img" title="Linked" aria-label="Linked">${checkCircleIcon}</span>`
        : `<span class="link-mark" role="img" title="Not linked" aria-label="Not linked">${linkOffIcon}</span>`;
      return (
        `<button class="project-row${s.selectedId === e.id ? ' active' : ''}" type="button" data-select="${esc(e.id)}">` +
        `<span class="row-name"><b>${esc(e.name)}</b><span class="tag">${esc(e.githubRepo || 'project')}</span></span>` +
        `${mark}</button>`
      );
    })
    .join('');
}

function rail(s) {
  const label = s.adding ? 'Close project list' : 'Add a project';
  return (
    '<aside class="rail">' +
    '<div class="search-row">' +
    `<input id="filter" type="search" placeholder="${s.adding ? 'Search website projects...' : 'Search projects...'}" ` +
    `aria-label="${s.adding ? 'Search website projects' : 'Search projects'}" value="${esc(s.query)}" autocomplete="off" spellcheck="false">` +
    `<button id="add-project" class="icon-button${s.adding ? ' on' : ''}" type="button" aria-label="${label}" title="${s.adding ? 'Close' : 'Add a project'}">${plusIcon}</button>` +
    '</div>' +
    `<div class="nav-section">${s.adding ? 'Add from website' : 'On this computer'}</div>` +
    `<div class="project-list">${projectList(s)}</div>` +
    '<div class="rail-bottom">' +
    `<button id="settings" class="rail-link${s.screen === 'settings' ? ' active' : ''}" type="button">Settings</button>` +
    `<button id="web" class="rail-link" type="button">${outwardIcon}Open Quenby Dade</button>` +
    '<div class="who">' +
    `<span class="avatar" aria-hidden="true">${esc(initials(s.user))}</span>` +
    '<div class="who-text">' +
    `<span class="who-name" title="${esc(userName(s.user))}">${esc(userName(s.user))}</span>` +
    '<button id="signout" type="button">Sign out</button>' +
    '</div></div></div></aside>'
  );
}

function mainArea(s) {
  let panel;
  if (s.screen === 'settings') panel = settingsView(s);
  else if (s.localProjects.length === 0) {
    panel = emptyPanel(
      'Nothing installed yet.',
      'Add a project from the website with the + button, then link its GitHub checkout.',
    );
  } else if (s.selectedId !== null) panel = projectView(s);
  else panel = emptyPanel('', 'Select a project.');
  return `<section class="main"><div class="detail">${panel}</div>${lines(s)}</section>`;
}

function projectView(s) {
  const project = selectedProject(s);
  if (!project) return emptyPanel('', 'Project not found.');
  const local = localProjectOf(project.id, s);
  const linked = Boolean(local && local.folder);
  const status = linked ? (statusOf(project.id, s) ?? statusOf(local.id, s)) : null;
  const count = s.conflicts.length;
  const tab = (value, label) =>
    `<button type="button" data-tab="${value}" class="${s.tab === value ? 'on' : 'ghost'}"` +
    `${s.tab === value ? ' aria-current="page"' : ''}>${label}</button>`;
  const tabs =
    '<nav class="tabs">' +
    tab('overview', 'Overview') +
    tab('history', 'History') +
    tab('conflicts', count > 0 ? `Conflicts (${count})` : 'Conflicts') +
    '</nav>';
  let body;
  if (s.tab === 'history') body = historyTab(s);
  else if (s.tab === 'conflicts') body = conflictsTab(s, linked);
  else body = overviewTab(s, project, local, linked, status);
  return tabs + body;
}

function overviewTab(s, project, local, linked, status) {
  const state = linked ? status?.state || 'synced' : 'unlinked';
  const repoLine = project.githubRepo
    ? `<a id="open-github" class="github-link" href="${esc(githubWebAddress(project.githubRepo, githubWebUrl, githubHost))}">` +
      `${githubIcon}${esc(project.githubRepo)}</a>`
    : '<span class="tag">No GitHub repo linked</span>';
  const detail = status?.detail
    ? esc(status.detail)
    : linked
      ? 'Local folder linked'
      : 'Choose the GitHub checkout, or an empty folder and Quenby will clone the repo.';
  const trigger = project.lastTriggerFire ? esc(project.lastTriggerFire) : '—';
  const triggerAt = project.lastTriggerAt ? esc(project.lastTriggerAt) : '';
  const meta = [
    ['Backend', project.backend ? esc(project.backend) : '—'],
    ['Scope', project.scope ? esc(project.scope) : 'personal'],
    ['Local folder', local?.folder ? esc(local.folder) : 'Not linked'],
    ['Last trigger', `${trigger} ${triggerAt}`],
  ]
    .map(([term, value]) => `<div><dt>${term}</dt><dd>${value}</dd></div>`)
    .join('');
  return (
    '<div class="overview">' +
    '<div class="row-between">' +
    `<div class="title"><h2>${esc(project.name)}</h2>${repoLine}</div>` +
    `<span class="badge ${esc(state)}">${esc(state)}</span>` +
    '</div>' +
    `<span class="tag">${detail}</span>` +
    (status?.state === 'conflict'
      ? '<p class="err">Git could not pull. Open Conflicts and choose which version of each file to keep.</p>'
      : '') +
    `<dl class="meta">${meta}</dl>` +
    `<div class="actions">${actionButtons(s, project, linked)}</div>` +
    '</div>'
  );
}

function projectSyncButton(s, project) {
  if (s.syncingId !== null) return '<button id="sync" type="button" disabled>Syncing…</button>';
  if (s.syncedId === project.id) return '<button id="sync" class="synced" type="button">Synced</button>';
  const indicator = indicatorOf(project.id, s);
  const marks = syncMarks(indicator?.push === true ? 1 : 0, indicator?.pull === true ? 1 : 0);
  return `<button id="sync" type="button">${marks}Sync now</button>`;
}

function actionButtons(s, project, linked) {
  const own = linked
    ? projectSyncButton(s, project) +
      '<button id="open-folder" class="ghost" type="button">Open folder</button>' +
      '<button id="unlink" class="ghost" type="button">Unlink folder</button>'
    : '<button id="link" type="button">Link local folder</button>';
  return (
    own +
    '<button id="remove-desktop" class="ghost" type="button">Remove from this computer</button>' +
    '<button id="open-quenby" class="ghost" type="button">Open in Quenby Dade</button>'
  );
}

function historyTab(s) {
  if (s.history.length === 0) return emptyPanel('', 'No commits in this folder yet.');
  const entries = s.history
    .map(
      (h) =>
        '<article class="history"><div class="history-text">' +
        `<b>${esc(h.summary)}</b><span class="tag">${esc(h.author)}</span><span class="tag">${esc(fileList(h.files))}</span>` +
        '</div>' +
        `<span class="tag history-when">${esc(shortHash(h.sha))}<br>${esc(historyTime(h.timestamp))}</span>` +
        '</article>',
    )
    .join('');
  return `<div class="history-list">${entries}</div>`;
}

function versionCard(side, record) {
  const mine = side === 'mine';
  const from = record?.label || (mine ? 'HEAD' : 'incoming');
  return (
    '<article class="version-card">' +
    `<header><b>${mine ? 'My version' : 'Their version'}</b><span class="tag">from ${esc(from)}</span></header>` +
    `<span class="tag">${esc(record?.commit ?? '')} ${esc(record?.message ?? '')}</span>` +
    `<pre>${esc(clipSide(record?.text))}</pre>` +
    `<button type="button" data-resolve="${side}">Keep this version</button>` +
    '</article>'
  );
}

function conflictsTab(s, linked) {
  if (!linked) return emptyPanel('', 'Link a local folder to resolve merge conflicts on this machine.');
  if (s.conflicts.length === 0) return emptyPanel('', 'No merge conflicts in this folder.');
  const current = s.conflicts.find((c) => c.path === s.conflictPath) ?? s.conflicts[0];
  const files = s.conflicts
    .map(
      (c) =>
        `<button type="button" class="${c === current ? 'on' : 'ghost'}" data-conflict="${esc(c.path)}">${esc(c.path)}</button>`,
    )
    .join('');
  return (
    '<div class="conflicts">' +
    '<span class="tag">Both sides changed these files, so the pull stopped. Pick a file, then keep your version or theirs.</span>' +
    `<div class="conflict-files">${files}</div>` +
    `<div class="versions">${versionCard('mine', current.mine)}${versionCard('theirs', current.theirs)}</div>` +
    '</div>'
  );
}

function settingsView(s) {
  const manual = s.prefs?.sync_mode === 'manual';
  const startup = s.prefs?.run_on_startup === true;
  return (
    '<div class="overview">' +
    '<h2>This machine</h2>' +
    '<span class="tag">These settings belong to the desktop app on this computer, not to one project.</span>' +
    '<section class="prefs">' +
    '<label>Sync<select id="sync-mode">' +
    `<option value="auto"${manual ? '' : ' selected'}>Auto sync</option>` +
    `<option value="manual"${manual ? ' selected' : ''}>Manual sync</option>` +
    '</select></label>' +
    `<span id="sync-mode-hint" class="tag">${manual ? SYNC_MODE_HINTS.manual : SYNC_MODE_HINTS.auto}</span>` +
    `<label id="sync-interval-field"${manual ? ' hidden' : ''}>Time between syncs (seconds)` +
    `<input id="sync-interval" type="number" min="30" max="600" value="${intervalSecs(s.prefs)}">` +
    '<span class="tag">How long to wait after a file change before that change is committed and pushed. 30–600.</span>' +
    '</label>' +
    `<label class="check"><input id="startup" type="checkbox"${startup ? ' checked' : ''}>Run on startup</label>` +
    '<button id="save-prefs" class="ghost" type="button">Save preferences</button>' +
    '</section></div>'
  );
}
