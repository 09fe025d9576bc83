import { test, expect, beforeEach } from 'vitest';
import { state, resetState } from '../../src/state.js';
import { pageMarkup, NO_CLOUD_SETTINGS } from '../../src/render.js';
import * as fx from '../fixtures.js';

let root;

function draw(fields = {}) {
  Object.assign(state, { user: fx.user, authReady: true, projectsReady: true }, fields);
  root.innerHTML = pageMarkup(state);
}

const text = (selector) => root.querySelector(selector)?.textContent ?? null;
const meta = () =>
  Object.fromEntries([...root.querySelectorAll('.meta div')].map((d) => [d.querySelector('dt').textContent, d.querySelector('dd').textContent]));

beforeEach(() => {
  resetState();
  root = document.createElement('div');
});

test.each([
  ['nothing known yet', { authReady: false, user: null }, '.gate .fine', 'Starting…'],
  ['signed out', { user: null }, '.gate-card h1', 'Sign in'],
  ['signed in, nothing installed', {}, '.main .empty b', 'Nothing installed yet.'],
  ['signed in, nothing selected', { localProjects: fx.localProjects }, '.main .empty p', 'Select a project.'],
  ['the rail over the projects here', { localProjects: fx.localProjects }, '.nav-section', 'On this computer'],
  ['a selection that matches nothing', { localProjects: fx.localProjects, selectedId: 'gone' }, '.main .empty p', 'Project not found.'],
])('%s', (_, fields, selector, shown) => {
  draw(fields);
  expect(text(selector)).toBe(shown);
});

test('a build without cloud settings: the card says so and offers nothing that would send', () => {
  Object.assign(state, { user: null, authReady: true, error: 'Trigger matched locally but you are signed out — cloud invoke skipped.' });
  root.innerHTML = pageMarkup(state, { cloud: false });
  expect(text('.gate-card h1')).toBe('Sign in');
  expect(text('.gate-card .lead')).toBe('This build has no cloud settings, so sign-in is not available.');
  expect(NO_CLOUD_SETTINGS).toBe(text('.gate-card .lead'));
  expect(root.querySelectorAll('.gate-card button, .gate-card input')).toHaveLength(0);
  expect(text('.gate-card .err')).toBe(state.error);
  root.innerHTML = pageMarkup(state, { cloud: true });
  expect([...root.querySelectorAll('.gate-card button')].map((b) => b.id)).toEqual(['signin', 'redeem']);
});

test('three projects with work to push show 3 up in the toolbar; a project shows at most 1', () => {
  const indicators = ['a', 'b', 'c'].map((id) => ({ id, cloudProjectId: '', push: true, pull: id === 'a' }));
  draw({ localProjects: [fx.project('a', { folder: '/a' })], indicators, selectedId: 'a' });
  expect(text('#toolbar-sync .sync-mark.up')).toBe('⤴3');
  expect(text('#toolbar-sync .sync-mark.down')).toBe('⤵1');
  expect(text('#toolbar-sync')).toBe('⤴3⤵1Sync');
  expect(text('#sync')).toBe('⤴1⤵1Sync now');
});

test('an installed, unlinked project offers to link and explains the conflicts tab', () => {
  draw({ localProjects: [fx.localProjects[2]], selectedId: 'onboarding' });
  expect(text('.badge')).toBe('unlinked');
  expect(root.querySelector('.badge').className).toBe('badge unlinked');
  expect(text('.overview > .tag')).toBe('Choose the GitHub checkout, or an empty folder and Quenby will clone the repo.');
  expect([...root.querySelectorAll('.actions button')].map((b) => b.id)).toEqual(['link', 'remove-desktop', 'open-quenby']);
  expect(meta()).toEqual({ Backend: '—', Scope: 'personal', 'Local folder': 'Not linked', 'Last trigger': '— ' });
  draw({ tab: 'conflicts' });
  expect(text('.main .empty p')).toBe('Link a local folder to resolve merge conflicts on this machine.');
});

test('a linked project shows its status, the conflict line and the website fields', () => {
  draw({
    localProjects: fx.localProjects,
    statuses: fx.statuses,
    cloudProjects: fx.cloudProjects,
    selectedId: 'notes',
  });
  expect(text('.badge')).toBe('conflict');
  expect(text('.overview > .tag')).toBe('Pull stopped on 2 conflicting files');
  expect(text('.overview > .err')).toBe('Git could not pull. Open Conflicts and choose which version of each file to keep.');
  expect(root.querySelector('#open-github').getAttribute('href')).toBe('https://github.test/quenby/release-notes');
  draw({ selectedId: 'cloud-handbook' });
  expect(meta()).toEqual({
    Backend: 'Firestore',
    Scope: 'team',
    'Local folder': '/home/ada/docs/handbook',
    'Last trigger': 'publish 2024-05-01 10:21',
  });
  draw({ selectedId: 'cloud-handbook', statuses: [] });
  expect(text('.badge')).toBe('synced');
  expect(text('.overview > .tag')).toBe('Local folder linked');
});

test('a website document without scope shows personal; a local team project shows team', () => {
  draw({ localProjects: [fx.project('x', { team: true, cloud_project_id: 'doc' })], cloudProjects: [{ id: 'doc', name: 'Doc' }], selectedId: 'doc' });
  expect(meta().Scope).toBe('personal');
  draw({ cloudProjects: [] });
  expect(meta().Scope).toBe('team');
  expect(text('.overview h2')).toBe('x');
});

test.each([
  [false, [], 'Loading projects…'],
  [true, [], 'Every website project is already on this computer.'],
  [true, [{ id: 'cloud-handbook', name: 'Team handbook' }], 'Every website project is already on this computer.'],
])('the add list with projectsReady %s and %j reads %s', (ready, docs, shown) => {
  draw({ adding: true, projectsReady: ready, cloudProjects: docs, localProjects: fx.localProjects });
  expect(text('.project-list .empty p')).toBe(shown);
  expect(text('.nav-section')).toBe('Add from website');
});

test('the rail prefers the website name and repository, then the backend', () => {
  draw({
    localProjects: [fx.project('a', { name: 'local name', cloud_project_id: 'doc-a' }), fx.project('b', { cloud_project_id: 'doc-b' })],
    cloudProjects: [{ id: 'doc-a', name: 'Website name', githubRepo: 'web/repo' }, { id: 'doc-b', name: 'B', backend: 'Hosting' }],
  });
  const rows = [...root.querySelectorAll('[data-select]')].map((r) => [r.dataset.select, r.querySelector('b').textContent, r.querySelector('.tag').textContent]);
  expect(rows).toEqual([
    ['doc-b', 'B', 'Hosting'],
    ['doc-a', 'Website name', 'web/repo'],
  ]);
});

test('the conflicts tab counts its files and clips a long side', () => {
  const long = { ...fx.conflicts[0], theirs: { ...fx.conflicts[0].theirs, label: '', text: 'q'.repeat(4001) } };
  draw({ localProjects: fx.localProjects, selectedId: 'notes', tab: 'conflicts', conflicts: [long, fx.conflicts[1]] });
  expect(text('[data-tab="conflicts"]')).toBe('Conflicts (2)');
  expect(root.querySelector('[data-conflict="docs/changelog.md"]').className).toBe('on');
  const [mine, theirs] = root.querySelectorAll('.version-card');
  expect(mine.querySelector('header .tag').textContent).toBe('from HEAD');
  expect(theirs.querySelector('header .tag').textContent).toBe('from incoming');
  expect(theirs.querySelector('pre').textContent).toBe(`${'q'.repeat(4000)}\n…`);
  draw({ conflicts: [] });
  expect(text('[data-tab="conflicts"]')).toBe('Conflicts');
  expect(text('.main .empty p')).toBe('No merge conflicts in this folder.');
});

test('the user block shows initials and the name, else the e-mail, else "Signed in"', () => {
  draw({ user: { displayName: '', email: 'grace@navy.test' } });
  expect(text('.avatar')).toBe('GN');
  expect(text('.who-name')).toBe('grace@navy.test');
  draw({ user: { uid: 'x' } });
  expect(text('.who-name')).toBe('Signed in');
  expect(text('.avatar')).toBe('?');
});
