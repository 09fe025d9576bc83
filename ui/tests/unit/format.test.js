import { describe, test, expect } from 'vitest';
import {
  escapeHtml,
  errorText,
  initials,
  githubWebAddress,
  historyTime,
  fileList,
  clipSide,
  intervalMs,
  intervalSecs,
  syncMarks,
} from '../../src/format.js';

describe('escapeHtml', () => {
  test.each([
    ['R&D <draft>', 'R&amp;D &lt;draft&gt;'],
    [`say "hi" it's`, 'say &quot;hi&quot; it&#39;s'],
    ['"><img src=x onerror=alert(1)>', '&quot;&gt;&lt;img src=x onerror=alert(1)&gt;'],
    ['&amp;', '&amp;amp;'],
    [null, ''],
    [undefined, ''],
    [42, '42'],
  ])('%j', (value, escaped) => {
    expect(escapeHtml(value)).toBe(escaped);
  });

  test('an escaped attribute value reads back as the original text', () => {
    const id = `a"b'c<d>&e`;
    const holder = document.createElement('div');
    holder.innerHTML = `<button data-select="${escapeHtml(id)}" title='${escapeHtml(id)}'>${escapeHtml(id)}</button>`;
    const button = holder.querySelector('button');
    expect(holder.children).toHaveLength(1);
    expect(button.dataset.select).toBe(id);
    expect(button.title).toBe(id);
    expect(button.textContent).toBe(id);
  });
});

test.each([
  [new Error('boom'), 'boom'],
  ['plain text from the backend', 'plain text from the backend'],
  [{ message: 'error-like' }, 'error-like'],
  [404, '404'],
])('errorText(%j)', (reason, text) => {
  expect(errorText(reason)).toBe(text);
});

test.each([
  [{ displayName: 'Ada Lovelace', email: 'ada@x.test' }, 'AL'],
  [{ displayName: '  grace   brewster  hopper ' }, 'GB'],
  [{ displayName: 'Plato' }, 'P'],
  [{ displayName: '', email: 'ada@example.test' }, 'AE'],
  [{ email: 'émile@zola.test' }, 'ÉZ'],
  [{}, '?'],
  [null, '?'],
])('initials(%j) = %s', (user, expected) => {
  expect(initials(user)).toBe(expected);
});

describe('githubWebAddress', () => {
  const base = 'https://github.test';
  test.each([
    ['owner/repo', 'https://github.test/owner/repo'],
    ['owner/repo.git', 'https://github.test/owner/repo'],
    ['  owner/repo.git  ', 'https://github.test/owner/repo'],
    ['git@github.test:owner/repo.git', 'https://github.test/owner/repo'],
    ['github.test/owner/repo', 'https://github.test/owner/repo'],
    ['https://github.test/owner/repo.git', 'https://github.test/owner/repo'],
    ['http://mirror.test/owner/repo', 'http://mirror.test/owner/repo'],
    ['HTTPS://github.test/Owner/Repo', 'HTTPS://github.test/Owner/Repo'],
  ])('%s', (repo, address) => {
    expect(githubWebAddress(repo, base, 'github.test')).toBe(address);
  });
});

test.each([
  ['2024-05-01T10:20:30Z', '2024-05-01 10:20:30'],
  ['2024-05-01T10:20:30+02:00', '2024-05-01 10:20:30'],
  ['2024-05-01T10:20:30-07:30', '2024-05-01 10:20:30'],
  ['2024-05-01T10:20:30', '2024-05-01 10:20:30'],
  ['2024-05-01 10:20:30', '2024-05-01 10:20:30'],
  ['', ''],
])('historyTime(%s)', (timestamp, shown) => {
  expect(historyTime(timestamp)).toBe(shown);
});

test.each([
  [['a.md', '.quenby/_history.json', 'b.md', 'c.md', 'd.md', 'e.md'], 'a.md, b.md, c.md, d.md'],
  [['a.md', 'docs/_history.json'], 'a.md'],
  [['_history.json.md'], '_history.json.md'],
  [[], ''],
  [undefined, ''],
])('fileList(%j)', (files, shown) => {
  expect(fileList(files)).toBe(shown);
});

test.each([
  ['x'.repeat(4000), 'x'.repeat(4000)],
  [`  ${'y'.repeat(4000)}\n\n`, 'y'.repeat(4000)],
  ['z'.repeat(4001), `${'z'.repeat(4000)}\n…`],
  [' \n\t ', '(empty)'],
  ['', '(empty)'],
  [undefined, '(empty)'],
])('clipSide of %#', (text, shown) => {
  expect(clipSide(text)).toBe(shown);
});

test.each([
  ['1000', 600000],
  ['45', 45000],
  [' 45 ', 45000],
  ['0', 30000],
  ['29.9', 30000],
  ['45.5', 45500],
  ['45.0004', 45000],
  ['1e3', 600000],
  ['', null],
  ['   ', null],
  ['abc', null],
  ['Infinity', null],
  [undefined, 300000],
])('intervalMs(%j) = %j', (field, ms) => {
  expect(intervalMs(field)).toBe(ms);
});

test.each([
  [null, 300],
  [{ debounce_ms: 45000 }, 45],
  [{ debounce_ms: 45500 }, 46],
  [{}, 300],
])('intervalSecs(%j) = %i', (prefs, secs) => {
  expect(intervalSecs(prefs)).toBe(secs);
});

test('sync marks show only non-zero counts, arrows hidden from assistive technology', () => {
  const holder = document.createElement('div');
  holder.innerHTML = syncMarks(3, 0);
  const mark = holder.querySelector('.sync-mark.up');
  expect(mark.title).toBe('3 to push');
  expect(mark.textContent).toBe('⤴3');
  expect(mark.querySelector('[aria-hidden="true"]').textContent).toBe('⤴');
  expect(holder.querySelector('.down')).toBeNull();
  expect(syncMarks(0, 0)).toBe('');
  holder.innerHTML = syncMarks(0, 2);
  expect(holder.querySelector('.sync-mark.down').title).toBe('2 to pull');
});
