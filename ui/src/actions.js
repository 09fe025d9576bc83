// Drawing with its handlers, the data refresh, the manual sync and every control's action.
import { state, page, localProjectOf, selectedProject, cloudProjectOf, firstLocalDisplayId } from './state.js';
import { pageMarkup, screenOf, SYNCED_MESSAGE } from './render.js';
import { errorText, githubWebAddress, INTERVAL_REFUSAL, intervalMs, SYNC_MODE_HINTS } from './format.js';
import { invoke, pickFolder, openUrl } from './native.js';
import { githubWebUrl, githubHost, webAppUrl } from './settings.js';

export const SYNCED_REVERT_MS = 2500;
export const RELEASE_DELAY_MS = 400;

// Handlers of the sign-in card (signin, redeem, typing in auth-code) and of the rail's
// signout button. The cloud side assigns them; render binds whatever is set here.
export const cloudHandlers = {
  signin: null,
  redeem: null,
  authCodeInput: (text) => {
    state.authCode = text;
  },
  signout: null,
};

// A failed action that shows nothing must not surface as an unhandled rejection.
function quietly(action) {
  return (...args) => {
    Promise.resolve()
      .then(() => action(...args))
      .catch(() => {});
  };
}

function on(root, selector, event, handler) {
  const element = root.querySelector(selector);
  if (element) element.addEventListener(event, handler);
  return element;
}

function onEach(root, selector, event, handler) {
  for (const element of root.querySelectorAll(selector)) element.addEventListener(event, handler);
}

// Each keystroke in a text field may redraw the page, which replaces the field: the new
// field takes over the focus and the caret so typing goes on undisturbed.
function focusedField(root) {
  const active = root.ownerDocument.activeElement;
  if (!active || !active.id || !root.contains(active) || active.tagName !== 'INPUT') return null;
  let selection = null;
  try {
    selection = [active.selectionStart, active.selectionEnd, active.selectionDirection];
  } catch {
    selection = null; // number inputs have no caret to read
  }
  return { id: active.id, selection };
}

function restoreFocus(root, saved) {
  if (!saved) return;
  const field = root.querySelector(`#${saved.id}`);
  if (!field) return;
  field.focus();
  if (saved.selection && saved.selection[0] !== null) {
    try {
      field.setSelectionRange(...saved.selection);
    } catch {
      /* the field type changed and keeps no caret */
    }
  }
}

// The markup last drawn, and where: a redraw that would draw it again leaves the page
// as it is, so the per-minute reload of a hidden panel costs the renderer nothing and
// keeps what the user is typing into a field the state does not hold.
let shown = { root: null, markup: null };

export function render() {
  const root = page.app;
  if (!root) return;
  const markup = pageMarkup(state);
  if (shown.root === root && shown.markup === markup) return;
  const saved = focusedField(root);
  // A redraw closes an open sync-mode list without a blur or change event; its hold
  // must still end, or the panel would never hide on focus loss again.
  if (listHeld && root.querySelector('#sync-mode')) startRelease();
  root.innerHTML = markup;
  shown = { root, markup };
  const screen = screenOf(state);
  if (screen === 'signin') bindSignin(root);
  else if (screen === 'shell') bindShell(root);
  restoreFocus(root, saved);
}

function bindSignin(root) {
  if (cloudHandlers.signin) on(root, '#signin', 'click', quietly(cloudHandlers.signin));
  if (cloudHandlers.redeem) on(root, '#redeem', 'click', quietly(cloudHandlers.redeem));
  if (cloudHandlers.authCodeInput) {
    on(root, '#auth-code', 'input', (event) => cloudHandlers.authCodeInput(event.target.value));
  }
}

function bindShell(root) {
  on(root, '#filter', 'input', (event) => filterInput(event.target.value));
  on(root, '#add-project', 'click', toggleAdding);
  on(root, '#settings', 'click', showSettings);
  on(root, '#web', 'click', quietly(openWebsite));
  on(root, '#toolbar-sync', 'click', quietly(() => runSync('all')));
  onEach(root, '[data-select]', 'click', (event) => quietly(selectProject)(event.currentTarget.dataset.select));
  onEach(root, '[data-install]', 'click', (event) => quietly(installProject)(event.currentTarget.dataset.install));
  onEach(root, '[data-tab]', 'click', (event) => quietly(selectTab)(event.currentTarget.dataset.tab));
  on(root, '#link', 'click', quietly(linkFolder));
  on(root, '#remove-desktop', 'click', quietly(removeFromDesktop));
  on(root, '#unlink', 'click', quietly(unlinkFolder));
  on(root, '#sync', 'click', quietly(syncSelected));
  on(root, '#open-folder', 'click', quietly(openFolder));
  onEach(root, '[data-conflict]', 'click', (event) => selectConflict(event.currentTarget.dataset.conflict));
  onEach(root, '[data-resolve]', 'click', (event) => quietly(resolveConflict)(event.currentTarget.dataset.resolve));
  on(root, '#open-github', 'click', (event) => {
    event.preventDefault();
    quietly(openGithub)();
  });
  on(root, '#open-quenby', 'click', quietly(openInQuenby));
  const modeList = root.querySelector('#sync-mode');
  if (modeList) {
    modeList.addEventListener('mousedown', holdForList);
    modeList.addEventListener('blur', startRelease);
    modeList.addEventListener('change', (event) => changeSyncMode(root, event.target.value));
  }
  on(root, '#save-prefs', 'click', quietly(() => savePreferences(root)));
  if (cloudHandlers.signout) on(root, '#signout', 'click', quietly(cloudHandlers.signout));
}

function asList(value) {
  return Array.isArray(value) ? value : [];
}

// Reloads every command-backed part of the state, in order. Failures of the four required
// steps end it with that rejection; the caller decides what is shown.
export async function refresh() {
  state.localProjects = asList(await invoke('list_projects'));
  state.statuses = asList(await invoke('project_statuses'));
  const listShown = Boolean(page.app?.querySelector('#sync-mode'));
  const keptMode = listShown && state.prefs?.sync_mode ? state.prefs.sync_mode : null;
  state.prefs = await invoke('get_preferences');
  if (keptMode && state.prefs && typeof state.prefs === 'object') state.prefs.sync_mode = keptMode;
  try {
    state.indicators = asList(await invoke('sync_indicators'));
  } catch {
    state.indicators = [];
  }
  state.history = asList(await invoke('project_history', { id: state.selectedId ?? null }));
  if (state.selectedId === null) {
    state.conflicts = [];
    state.conflictPath = '';
    return;
  }
  try {
    state.conflicts = asList(await invoke('project_conflicts', { id: state.selectedId }));
    if (!state.conflicts.some((c) => c.path === state.conflictPath)) {
      state.conflictPath = state.conflicts.length > 0 ? state.conflicts[0].path : '';
    }
  } catch {
    state.conflicts = [];
    state.conflictPath = '';
  }
}

// Counts manual syncs so a revert timer only touches the sync that started it.
let syncRound = 0;

export async function runSync(target) {
  if (state.syncingId !== null) return;
  const round = ++syncRound;
  state.syncingId = target;
  state.syncedId = null;
  state.error = '';
  state.message = '';
  render();
  try {
    const answer = await invoke('sync_now');
    await refresh();
    const results = asList(answer);
    const entry = target === 'all' ? null : results.find((r) => r.id === target || r.cloudProjectId === target);
    const failed = target === 'all' ? results.find((r) => r.ok === false) : entry && entry.ok === false ? entry : null;
    if (results.length === 0 || (target !== 'all' && !entry)) {
      state.error = 'Link a local folder before syncing.';
    } else if (failed) {
      state.error = String(failed.detail ?? '');
    } else {
      state.syncedId = target;
      state.message = SYNCED_MESSAGE;
    }
  } catch (reason) {
    state.error = errorText(reason);
  }
  state.syncingId = null;
  render();
  if (state.syncedId === target) {
    setTimeout(() => {
      if (round !== syncRound || state.syncedId !== target) return;
      state.syncedId = null;
      if (state.message === SYNCED_MESSAGE) state.message = '';
      render();
    }, SYNCED_REVERT_MS);
  }
}

function filterInput(text) {
  state.query = text;
  render();
}

function toggleAdding() {
  state.adding = !state.adding;
  state.screen = 'project';
  state.query = '';
  render();
}

function showSettings() {
  state.adding = false;
  state.screen = 'settings';
  render();
}

async function openWebsite() {
  await invoke('open_website');
}

async function selectProject(id) {
  state.selectedId = id || null;
  state.adding = false;
  state.screen = 'project';
  state.tab = 'overview';
  await refresh();
  render();
}

async function installProject(id) {
  const doc = cloudProjectOf(id);
  if (!doc) return;
  await invoke('install_project', {
    id: doc.id,
    name: doc.name,
    githubRepo: doc.githubRepo ?? '',
    team: doc.scope === 'team',
  });
  state.selectedId = doc.id;
  state.adding = false;
  state.screen = 'project';
  state.tab = 'overview';
  state.message = `${doc.name} is on this computer. Link a folder to clone or pull the repo.`;
  await refresh();
  render();
}

async function selectTab(value) {
  state.tab = value || 'overview';
  if (state.tab === 'history' || state.tab === 'conflicts') await refresh();
  render();
}

// The panel hides when it loses focus; the native picker takes the focus, so the panel
// is held while it is open and released whatever the picker answers.
async function linkFolder() {
  const project = selectedProject();
  if (!project) return;
  await invoke('hold_panel');
  let folder;
  let pickerFailed = false;
  try {
    folder = await pickFolder();
  } catch {
    pickerFailed = true;
  } finally {
    await invoke('release_panel');
  }
  if (pickerFailed || typeof folder !== 'string' || folder === '') return;
  state.error = '';
  state.message = 'Fetching the repository from GitHub…';
  render();
  try {
    state.message = String(
      (await invoke('link_folder', {
        folder,
        name: project.name,
        githubRepo: project.githubRepo ?? '',
        team: project.scope === 'team',
        cloudProjectId: project.id,
      })) ?? '',
    );
  } catch (reason) {
    state.message = '';
    state.error = errorText(reason);
  }
  await refresh();
  render();
}

async function removeFromDesktop() {
  const local = localProjectOf(state.selectedId);
  if (!local) return;
  await invoke('unlink_project', { id: local.id });
  state.selectedId = null;
  state.message = 'Removed from this computer';
  await refresh();
  state.selectedId = firstLocalDisplayId();
  render();
}

async function unlinkFolder() {
  const local = localProjectOf(state.selectedId);
  if (!local) return;
  await invoke('unlink_folder', { id: local.id });
  state.message = 'Folder unlinked. Choose where to link it again.';
  await refresh();
  render();
}

async function syncSelected() {
  if (state.selectedId !== null) await runSync(state.selectedId);
}

async function openFolder() {
  const local = localProjectOf(state.selectedId);
  if (!local) return;
  await invoke('open_folder', { id: local.id });
}

function selectConflict(path) {
  state.conflictPath = path;
  render();
}

async function resolveConflict(side) {
  const id = state.selectedId;
  const path = state.conflictPath || state.conflicts[0]?.path;
  if (!id || !path || (side !== 'mine' && side !== 'theirs')) return;
  state.error = '';
  state.message = '';
  try {
    state.message = String((await invoke('resolve_conflict', { id, path, side })) ?? '');
    await refresh();
  } catch (reason) {
    state.error = errorText(reason);
  }
  render();
}

async function openGithub() {
  const project = selectedProject();
  if (project?.githubRepo) await openUrl(githubWebAddress(project.githubRepo, githubWebUrl, githubHost));
}

// The id becomes one path segment of the address, whatever characters it holds.
async function openInQuenby() {
  if (state.selectedId !== null) await openUrl(`${webAppUrl}/projects/${encodeURIComponent(state.selectedId)}`);
}

// The list's drop-down takes the focus like the picker does; the release waits a moment
// so that closing the list by choosing an entry does not hide the panel.
let releaseTimer = null;
let listHeld = false;

function holdForList() {
  clearTimeout(releaseTimer);
  releaseTimer = null;
  listHeld = true;
  invoke('hold_panel').catch(() => {});
}

function startRelease() {
  clearTimeout(releaseTimer);
  releaseTimer = setTimeout(() => {
    releaseTimer = null;
    listHeld = false;
    invoke('release_panel').catch(() => {});
  }, RELEASE_DELAY_MS);
}

function changeSyncMode(root, value) {
  const manual = value === 'manual';
  if (state.prefs) state.prefs.sync_mode = value;
  const field = root.querySelector('#sync-interval-field');
  if (field) field.hidden = manual;
  const hint = root.querySelector('#sync-mode-hint');
  if (hint) hint.textContent = manual ? SYNC_MODE_HINTS.manual : SYNC_MODE_HINTS.auto;
  startRelease();
}

// The record Save preferences sends; null when the interval field holds no number.
export function preferencesFrom(root) {
  const interval = root.querySelector('#sync-interval');
  const startup = root.querySelector('#startup');
  const mode = root.querySelector('#sync-mode');
  const debounceMs = intervalMs(interval ? interval.value : undefined);
  if (debounceMs === null) return null;
  return {
    debounce_ms: debounceMs,
    pull_interval_secs: 300,
    run_on_startup: startup ? startup.checked : true,
    sync_mode: mode?.value === 'manual' ? 'manual' : 'auto',
    invoke_url: '',
  };
}

async function savePreferences(root) {
  const preferences = preferencesFrom(root);
  if (!preferences) {
    state.error = INTERVAL_REFUSAL;
    state.message = '';
    render();
    return;
  }
  if (state.error === INTERVAL_REFUSAL) state.error = '';
  await invoke('set_preferences', { preferences });
  state.message = 'Preferences saved';
  await refresh();
  render();
}
