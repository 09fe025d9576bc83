import { describe, test, expect, beforeEach, afterEach, vi } from 'vitest';
import { state, page, resetState } from '../../src/state.js';
import { render, refresh, runSync, cloudHandlers } from '../../src/actions.js';
import { installNativeDouble, rejected, settle } from './native-double.js';
import * as fx from '../fixtures.js';

let native;
let app;

function signedInAt(fields = {}) {
  Object.assign(state, { user: fx.user, authReady: true, projectsReady: true }, fields);
}

const REFRESH = ['list_projects', 'project_statuses', 'get_preferences', 'sync_indicators', 'project_history'];

async function click(selector) {
  const element = app.querySelector(selector);
  expect(element, selector).not.toBeNull();
  element.click();
  await settle();
}

beforeEach(() => {
  resetState();
  document.body.innerHTML = '<div id="app"></div>';
  app = document.getElementById('app');
  page.app = app;
  native = installNativeDouble(fx.answers());
});

afterEach(() => {
  vi.useRealTimers();
});

describe('refresh', () => {
  test('loads the six parts in order; without a selection conflicts are emptied', async () => {
    state.conflicts = fx.conflicts;
    state.conflictPath = 'docs/changelog.md';
    await refresh();
    expect(native.keys()).toEqual(REFRESH);
    expect(native.argsOf('project_history')).toEqual([{ id: null }]);
    expect(state.localProjects).toEqual(fx.localProjects);
    expect(state.prefs).toEqual(fx.preferences);
    expect(state.conflicts).toEqual([]);
    expect(state.conflictPath).toBe('');
  });

  test.each([
    ['kept when still conflicted', 'docs/roadmap.md', 'docs/roadmap.md'],
    ['moved to the first when gone', 'gone.md', 'docs/changelog.md'],
  ])('with a selection the conflict path is %s', async (_, before, after) => {
    native.answers.project_conflicts = fx.conflicts;
    state.selectedId = 'notes';
    state.conflictPath = before;
    await refresh();
    expect(native.keys()).toEqual([...REFRESH, 'project_conflicts']);
    expect(native.argsOf('project_conflicts')).toEqual([{ id: 'notes' }]);
    expect(state.conflictPath).toBe(after);
  });

  test('indicator and conflict failures give empty lists and the refresh goes on', async () => {
    native.answers.sync_indicators = rejected('git failed');
    native.answers.project_conflicts = rejected('no folder');
    state.selectedId = 'notes';
    state.indicators = fx.indicators;
    state.conflictPath = 'docs/changelog.md';
    await refresh();
    expect(state.indicators).toEqual([]);
    expect(state.conflicts).toEqual([]);
    expect(state.conflictPath).toBe('');
    expect(state.history).toEqual(fx.history);
  });

  test.each([
    ['list_projects', []],
    ['project_statuses', ['list_projects']],
    ['get_preferences', ['list_projects', 'project_statuses']],
    ['project_history', ['list_projects', 'project_statuses', 'get_preferences', 'sync_indicators']],
  ])('a failing %s ends it with that rejection, keeping what was loaded', async (failing, loadedBefore) => {
    native.answers[failing] = rejected(`${failing} broke`);
    state.selectedId = 'notes';
    await expect(refresh()).rejects.toBe(`${failing} broke`);
    expect(native.keys()).toEqual([...loadedBefore, failing]);
    if (loadedBefore.includes('list_projects')) expect(state.localProjects).toEqual(fx.localProjects);
    else expect(state.localProjects).toEqual([]);
  });

  test('an unsaved sync mode in the open settings view survives a refresh', async () => {
    signedInAt({ screen: 'settings', prefs: { ...fx.preferences } });
    render();
    const list = app.querySelector('#sync-mode');
    list.value = 'manual';
    list.dispatchEvent(new Event('change'));
    expect(app.querySelector('#sync-interval-field').hidden).toBe(true);
    expect(app.querySelector('#sync-mode-hint').textContent).toBe('Nothing commits until you press Sync.');
    await refresh();
    expect(state.prefs.sync_mode).toBe('manual');
    expect(state.prefs.debounce_ms).toBe(fx.preferences.debounce_ms);
  });

  test('away from the settings view the stored sync mode is taken', async () => {
    signedInAt({ prefs: { ...fx.preferences, sync_mode: 'manual' } });
    render();
    await refresh();
    expect(state.prefs.sync_mode).toBe('auto');
  });
});

describe('runSync', () => {
  const ok = (id, cloudProjectId = '') => ({ id, cloudProjectId, ok: true, detail: 'Pushed' });
  const failed = (id, detail) => ({ id, cloudProjectId: '', ok: false, detail });

  test.each([
    ['all, nothing linked', 'all', [], { error: 'Link a local folder before syncing.', syncedId: null }],
    ['a project, nothing linked', 'notes', [], { error: 'Link a local folder before syncing.', syncedId: null }],
    ['a project without an entry', 'onboarding', [ok('notes')], { error: 'Link a local folder before syncing.', syncedId: null }],
    ['all, every entry ok', 'all', [ok('notes'), ok('handbook')], { message: 'Synced with GitHub', syncedId: 'all' }],
    ['all, the first failure is shown', 'all', [ok('a'), failed('b', 'push refused'), failed('c', 'later')], { error: 'push refused', syncedId: null }],
    ['a project whose entry failed', 'notes', [ok('handbook'), failed('notes', 'rebase stopped')], { error: 'rebase stopped', syncedId: null }],
    ["a project, another's failure is not shown", 'notes', [failed('handbook', 'x'), ok('notes')], { message: 'Synced with GitHub', syncedId: 'notes' }],
    ['a project found by its cloud id', 'cloud-handbook', [ok('handbook', 'cloud-handbook')], { message: 'Synced with GitHub', syncedId: 'cloud-handbook' }],
  ])('%s', async (_, target, results, expected) => {
    vi.useFakeTimers();
    signedInAt({ error: 'old error', message: 'old message' });
    native.answers.sync_now = results;
    await runSync(target);
    expect(native.keys()).toEqual(['sync_now', ...REFRESH]);
    expect({ error: state.error, message: state.message, syncedId: state.syncedId }).toEqual({
      error: '',
      message: '',
      ...expected,
    });
    expect(state.syncingId).toBeNull();
  });

  test.each([
    ['sync_now', 'sync failed: no network'],
    ['list_projects', 'config unreadable'],
  ])('a rejection of %s becomes the error line', async (failing, text) => {
    signedInAt();
    native.answers.sync_now = [{ id: 'notes', cloudProjectId: '', ok: true, detail: '' }];
    native.answers[failing] = rejected(text);
    await runSync('all');
    expect(state.error).toBe(text);
    expect(state.syncedId).toBeNull();
    expect(state.syncingId).toBeNull();
    expect(app.querySelector('.err').textContent).toBe(text);
  });

  test('one manual sync at a time; both buttons show it', async () => {
    signedInAt({ selectedId: 'notes', localProjects: fx.localProjects });
    let finish;
    native.answers.sync_now = () => new Promise((resolve) => (finish = resolve));
    const first = runSync('all');
    await settle();
    expect(app.querySelector('#toolbar-sync').disabled).toBe(true);
    expect(app.querySelector('#toolbar-sync').textContent).toBe('Syncing…');
    expect(app.querySelector('#sync').disabled).toBe(true);
    await runSync('notes');
    expect(native.argsOf('sync_now')).toHaveLength(1);
    finish([]);
    await first;
    expect(state.syncingId).toBeNull();
  });

  describe('the "Synced" state reverts after 2500 ms', () => {
    const good = [{ id: 'notes', cloudProjectId: '', ok: true, detail: '' }];

    test('button and message go back', async () => {
      vi.useFakeTimers();
      signedInAt();
      native.answers.sync_now = good;
      await runSync('all');
      expect(app.querySelector('#toolbar-sync').className).toBe('synced');
      vi.advanceTimersByTime(2499);
      expect(state.syncedId).toBe('all');
      vi.advanceTimersByTime(1);
      expect(state.syncedId).toBeNull();
      expect(state.message).toBe('');
      expect(app.querySelector('#toolbar-sync').textContent).toContain('Sync');
      expect(app.querySelector('p.ok')).toBeNull();
    });

    test('a message that replaced it stays', async () => {
      vi.useFakeTimers();
      signedInAt();
      native.answers.sync_now = good;
      await runSync('all');
      state.message = 'Preferences saved';
      vi.advanceTimersByTime(2500);
      expect(state.syncedId).toBeNull();
      expect(state.message).toBe('Preferences saved');
    });

    test('a sync started meanwhile is left alone, also when it ends for the same target', async () => {
      vi.useFakeTimers();
      signedInAt();
      native.answers.sync_now = good;
      await runSync('all');
      vi.advanceTimersByTime(2000);
      let finish;
      native.answers.sync_now = () => new Promise((resolve) => (finish = resolve));
      const second = runSync('all');
      await settle();
      vi.advanceTimersByTime(600);
      expect(state.syncingId).toBe('all');
      finish(good);
      await second;
      expect(state.syncedId).toBe('all');
      vi.advanceTimersByTime(2000);
      expect(state.syncedId).toBe('all');
      expect(state.message).toBe('Synced with GitHub');
      vi.advanceTimersByTime(500);
      expect(state.syncedId).toBeNull();
    });
  });
});

describe('link local folder', () => {
  beforeEach(async () => {
    signedInAt();
    await refresh();
    state.selectedId = 'onboarding';
    render();
    native.calls.length = 0;
  });

  test('a picked folder is linked with the project record, then the data reloads', async () => {
    native.answers['dialog:open'] = '/home/ada/onboarding';
    native.answers.link_folder = 'Linked /home/ada/onboarding';
    state.error = 'old';
    await click('#link');
    expect(native.keys()).toEqual(['hold_panel', 'dialog:open', 'release_panel', 'link_folder', ...REFRESH, 'project_conflicts']);
    expect(native.argsOf('dialog:open')).toEqual([{ directory: true, multiple: false }]);
    expect(native.argsOf('link_folder')).toEqual([
      { folder: '/home/ada/onboarding', name: 'Onboarding guide', githubRepo: 'quenby/onboarding', team: false, cloudProjectId: 'onboarding' },
    ]);
    expect(state.message).toBe('Linked /home/ada/onboarding');
    expect(state.error).toBe('');
  });

  test('a refused link shows its text as the error', async () => {
    native.answers['dialog:open'] = '/tmp/x';
    native.answers.link_folder = rejected('The folder is a checkout of another repository.');
    await click('#link');
    expect(state.error).toBe('The folder is a checkout of another repository.');
    expect(state.message).toBe('');
    expect(app.querySelector('.err').textContent).toBe('The folder is a checkout of another repository.');
  });

  test.each([
    ['a cancel', null],
    ['a picker failure', rejected('dialog crashed')],
  ])('%s changes nothing and still releases the panel', async (_, answer) => {
    native.answers['dialog:open'] = answer;
    state.error = 'kept error';
    state.message = 'kept message';
    const before = JSON.stringify(state);
    await click('#link');
    expect(native.keys()).toEqual(['hold_panel', 'dialog:open', 'release_panel']);
    expect(JSON.stringify(state)).toBe(before);
  });
});

describe('remove from this machine', () => {
  test('selects the first remaining project', async () => {
    signedInAt();
    await refresh();
    state.selectedId = 'notes';
    render();
    native.answers.unlink_project = null;
    native.answers.list_projects = [fx.localProjects[0], fx.localProjects[2]];
    await click('#remove-desktop');
    expect(native.argsOf('unlink_project')).toEqual([{ id: 'notes' }]);
    expect(state.selectedId).toBe('cloud-handbook');
    expect(state.message).toBe('Removed from this computer');
    expect(app.querySelector('.project-row.active').dataset.select).toBe('cloud-handbook');
  });

  test('shows "Nothing installed yet." when none remains', async () => {
    native.answers.list_projects = [fx.localProjects[2]];
    signedInAt();
    await refresh();
    state.selectedId = 'onboarding';
    render();
    native.answers.list_projects = [];
    await click('#remove-desktop');
    expect(state.selectedId).toBeNull();
    expect(app.querySelector('.main .empty b').textContent).toBe('Nothing installed yet.');
  });

  test('a refused removal keeps the selection and shows nothing', async () => {
    signedInAt();
    await refresh();
    state.selectedId = 'notes';
    render();
    native.answers.unlink_project = rejected('busy');
    await click('#remove-desktop');
    expect(state.selectedId).toBe('notes');
    expect(state.error).toBe('');
    expect(state.message).toBe('');
  });
});

describe('other controls', () => {
  beforeEach(async () => {
    signedInAt({ cloudProjects: fx.cloudProjects });
    await refresh();
    state.selectedId = 'notes';
    render();
    native.calls.length = 0;
  });

  test('a project name with "&" and "<" shows literally', () => {
    expect(app.querySelector('.overview h2').textContent).toBe('Release notes & <drafts>');
    expect(app.querySelector('[data-select="notes"] b').textContent).toBe('Release notes & <drafts>');
    expect(app.querySelector('.overview h2').innerHTML).toBe('Release notes &amp; &lt;drafts&gt;');
  });

  test('an id with markup stays one attribute', async () => {
    const id = '"><img src=x onerror="window.hit=1">';
    native.answers.list_projects = [fx.project(id, { name: 'odd' })];
    await refresh();
    render();
    expect(app.querySelector('img')).toBeNull();
    expect(app.querySelector('.project-row').dataset.select).toBe(id);
  });

  test('an install adds the website project, selects it and says so', async () => {
    await click('#add-project');
    expect(state.adding).toBe(true);
    expect(app.querySelector('#filter').placeholder).toBe('Search website projects...');
    native.answers.install_project = null;
    await click('[data-install="cloud-api"]');
    expect(native.argsOf('install_project')).toEqual([
      { id: 'cloud-api', name: 'API reference', githubRepo: 'quenby/api-reference', team: false },
    ]);
    expect(state).toMatchObject({ selectedId: 'cloud-api', adding: false, screen: 'project', tab: 'overview' });
    expect(state.message).toBe('API reference is on this computer. Link a folder to clone or pull the repo.');
  });

  test('the search matches name and repository, case-insensitive', async () => {
    const field = app.querySelector('#filter');
    field.value = 'QUENBY/';
    field.dispatchEvent(new Event('input'));
    expect([...app.querySelectorAll('[data-select]')].map((b) => b.dataset.select)).toEqual(['onboarding', 'notes', 'cloud-handbook']);
    const again = app.querySelector('#filter');
    again.value = 'zzz';
    again.dispatchEvent(new Event('input'));
    expect(app.querySelector('.project-list .empty b').textContent).toBe('No projects on this computer.');
  });

  test('resolving a conflict keeps the chosen side and reloads; a refusal shows its text', async () => {
    native.answers.project_conflicts = fx.conflicts;
    await click('[data-tab="conflicts"]');
    await click('[data-conflict="docs/roadmap.md"]');
    expect(app.querySelectorAll('.version-card pre')[1].textContent).toBe('(empty)');
    native.answers.resolve_conflict = 'Kept their version of docs/roadmap.md';
    await click('[data-resolve="theirs"]');
    expect(native.argsOf('resolve_conflict')).toEqual([{ id: 'notes', path: 'docs/roadmap.md', side: 'theirs' }]);
    expect(state.message).toBe('Kept their version of docs/roadmap.md');
    native.answers.resolve_conflict = rejected('checkout failed');
    await click('[data-resolve="mine"]');
    expect(state.error).toBe('checkout failed');
    expect(state.message).toBe('');
  });

  test('saving preferences sends the five keys in order', async () => {
    await click('#settings');
    app.querySelector('#sync-interval').value = '20';
    app.querySelector('#startup').checked = false;
    native.answers.set_preferences = null;
    await click('#save-prefs');
    const [sent] = native.argsOf('set_preferences');
    expect(Object.keys(sent.preferences)).toEqual(['debounce_ms', 'pull_interval_secs', 'run_on_startup', 'sync_mode', 'invoke_url']);
    expect(sent.preferences).toEqual({ debounce_ms: 30000, pull_interval_secs: 300, run_on_startup: false, sync_mode: 'auto', invoke_url: '' });
    expect(state.message).toBe('Preferences saved');
  });

  test.each(['', 'abc', '   '])('an interval field of %j is refused and nothing is saved', async (typed) => {
    await click('#settings');
    state.message = 'Preferences saved';
    app.querySelector('#sync-interval').value = typed;
    await click('#save-prefs');
    expect(native.keys()).not.toContain('set_preferences');
    expect(app.querySelector('p.err').textContent).toBe('Enter a number of seconds from 30 to 600.');
    expect(app.querySelector('p.ok')).toBeNull();

    // A number then saves, and the refusal goes.
    app.querySelector('#sync-interval').value = '45';
    native.answers.set_preferences = null;
    await click('#save-prefs');
    expect(native.argsOf('set_preferences')[0].preferences.debounce_ms).toBe(45000);
    expect(app.querySelector('p.err')).toBeNull();
    expect(state.message).toBe('Preferences saved');
  });

  test('the sync-mode list holds the panel and releases it 400 ms after it closes', async () => {
    vi.useFakeTimers();
    await click('#settings');
    const list = app.querySelector('#sync-mode');
    list.dispatchEvent(new MouseEvent('mousedown'));
    list.dispatchEvent(new Event('blur'));
    vi.advanceTimersByTime(300);
    list.dispatchEvent(new MouseEvent('mousedown'));
    vi.advanceTimersByTime(500);
    expect(native.keys().filter((k) => k.endsWith('_panel'))).toEqual(['hold_panel', 'hold_panel']);
    list.value = 'manual';
    list.dispatchEvent(new Event('change'));
    vi.advanceTimersByTime(399);
    expect(native.keys()).not.toContain('release_panel');
    vi.advanceTimersByTime(1);
    expect(native.keys().filter((k) => k === 'release_panel')).toHaveLength(1);
  });

  test('a redraw while the sync-mode list is held still releases the panel', async () => {
    vi.useFakeTimers();
    await click('#settings');
    app.querySelector('#sync-mode').dispatchEvent(new MouseEvent('mousedown'));
    state.message = 'Preferences saved';
    render();
    vi.advanceTimersByTime(400);
    expect(native.keys().filter((k) => k.endsWith('_panel'))).toEqual(['hold_panel', 'release_panel']);
    state.message = '';
    render();
    vi.advanceTimersByTime(400);
    expect(native.keys().filter((k) => k === 'release_panel')).toHaveLength(1);
  });

  test('a reload that changes nothing leaves the page untouched; one that changes something redraws', async () => {
    signedInAt({ screen: 'settings' });
    await refresh();
    render();
    const list = app.querySelector('#sync-mode');
    list.dispatchEvent(new MouseEvent('mousedown'));
    app.querySelector('#sync-interval').value = '45'; // typed, not saved
    const changes = [];
    const observer = new MutationObserver((records) => changes.push(...records));
    observer.observe(app, { subtree: true, childList: true, attributes: true, characterData: true });

    // What a "fetched" status does: reload, then redraw.
    native.calls.length = 0;
    await refresh();
    render();
    await settle(); // mutation records arrive as microtasks
    expect(native.keys().slice(0, REFRESH.length)).toEqual(REFRESH);
    expect(changes).toEqual([]);
    expect(app.querySelector('#sync-mode')).toBe(list);
    expect(app.querySelector('#sync-interval').value).toBe('45');
    expect(native.keys()).not.toContain('release_panel');

    native.answers.project_statuses = [{ id: 'notes', state: 'syncing', detail: 'Committing' }];
    state.screen = 'project';
    state.selectedId = 'notes';
    await refresh();
    render();
    await settle();
    expect(changes.length).toBeGreaterThan(0);
    expect(app.querySelector('.badge').textContent).toBe('syncing');
    observer.disconnect();
  });

  test.each([
    ['#open-github', 'notes', 'https://github.test/quenby/release-notes'],
    ['#open-quenby', 'notes', 'https://web.test/projects/notes'],
    ['#open-quenby', 'a/b?c', 'https://web.test/projects/a%2Fb%3Fc'],
  ])('%s for %s opens %s', async (control, id, url) => {
    if (id !== 'notes') {
      native.answers.list_projects = [fx.project(id, { name: 'odd', folder: '/x' })];
      await refresh();
    }
    state.selectedId = id;
    render();
    native.answers['opener:open_url'] = null;
    await click(control);
    expect(native.argsOf('opener:open_url')).toEqual([{ url }]);
  });
});

// The page's start without the cloud side: its authentication module delivers
// "signed out" at once and adds no listeners (the emulator suite covers the real one).
function withoutCloud() {
  vi.resetModules();
  vi.doMock('../../src/auth.js', () => ({
    watchAuth: (deliver) => deliver(null),
    sendCommitAuthor() {},
    watchWebsiteProjects() {},
    listenCloudEvents: async () => {},
    handleStartDeepLinks: async () => {},
  }));
}

describe('start-up', () => {
  afterEach(() => {
    vi.doUnmock('../../src/auth.js');
  });

  test('signed out shows the card, listens in order and loads the data once', async () => {
    withoutCloud();
    const actions = await import('../../src/actions.js');
    const signin = vi.fn();
    actions.cloudHandlers.signin = signin;
    const { state: fresh } = await import('../../src/state.js');
    await import('../../src/main.js');
    await settle();
    expect(native.argsOf('event:listen').map((a) => a.event)).toEqual(['open-settings', 'status', 'history']);
    expect(native.keys().filter((k) => k === 'list_projects')).toHaveLength(2);
    expect(fresh).toMatchObject({ authReady: true, user: null, projectsReady: true });
    document.getElementById('signin').click();
    await settle();
    expect(signin).toHaveBeenCalledOnce();
    const code = document.getElementById('auth-code');
    code.value = 'abc';
    code.dispatchEvent(new Event('input'));
    expect(fresh.authCode).toBe('abc');

    fresh.user = fx.user;
    native.emit('open-settings', null);
    expect(fresh.screen).toBe('settings');
    expect(document.querySelector('.overview h2').textContent).toBe('This machine');

    native.calls.length = 0;
    native.emit('status', 'synced');
    await settle();
    expect(native.keys()).toEqual(REFRESH);
  });

  test('a failing first load shows its text', async () => {
    withoutCloud();
    native.answers.list_projects = rejected('config.json is unreadable');
    await import('../../src/main.js');
    await settle();
    expect(document.querySelector('.gate-card .err').textContent).toBe('config.json is unreadable');
  });
});

test('sign-out is bound only when the cloud side supplies it', async () => {
  signedInAt();
  const signout = vi.fn();
  cloudHandlers.signout = signout;
  render();
  await click('#signout');
  expect(signout).toHaveBeenCalledOnce();
  cloudHandlers.signout = null;
});
