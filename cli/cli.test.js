'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawnSync } = require('child_process');

const CLI = path.join(__dirname, 'cli.js');

function cli(...args) {
  const run = spawnSync(process.execPath, [CLI, ...args], { encoding: 'utf8' });
  return { code: run.status, out: run.stdout, err: run.stderr };
}

const made = [];
test.after(() => made.forEach((root) => fs.rmSync(root, { recursive: true, force: true })));

function project(files) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'quenby-cli-'));
  made.push(root);
  for (const [rel, content] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(root, rel)), { recursive: true });
    fs.writeFileSync(path.join(root, rel), content);
  }
  return root;
}

const triggers = JSON.stringify([
  { id: 'price', match: 'Price:' },
  { id: 'version', pattern: 'v(\\d+\\.\\d+)' },
]);

test('seed then evaluate fires only the trigger whose watched values changed', () => {
  const root = project({
    '.quenby/triggers.json': triggers,
    'a.md': '# A\nPrice: 10\nv1.0\n',
    'docs/b.md': 'v2.0\n',
    '.git/ignored.md': 'Price: 1\n',
  });
  const seeded = cli('seed-snapshot', root);
  assert.equal(seeded.code, 0, seeded.err);
  const snapshot = fs.readFileSync(path.join(root, '.quenby/_var_snapshot.json'), 'utf8');
  assert.deepEqual(Object.keys(JSON.parse(snapshot).files), ['a.md', 'docs/b.md']);
  assert.ok(snapshot.endsWith('}\n'));

  fs.writeFileSync(path.join(root, 'a.md'), '# A edited\nPrice: 12\nv1.0\n');
  fs.writeFileSync(path.join(root, 'docs/b.md'), 'v2.0\nmore text\n');
  const run = cli('evaluate-project', '--root', root, '--paths', 'docs/b.md,a.md', '--commit', '');
  assert.equal(run.code, 0, run.err);
  assert.equal(run.out, '{"fired":[{"changed":[{"change":"removed","value":"Price: 10"},' +
    '{"change":"added","value":"Price: 12"}],"fire":"price","path":"a.md"}]}\n');

  // The snapshot moved on: the same content again fires nothing.
  const again = cli('evaluate-project', '--root', root, '--paths', 'a.md', '--commit', 'abc');
  assert.equal(again.out, '{"fired":[]}\n');
  const history = JSON.parse(fs.readFileSync(path.join(root, '.quenby/_history.json'), 'utf8'));
  assert.deepEqual(history.entries.map((e) => e.event), ['seed-snapshot', 'evaluate-project', 'evaluate-project']);
  assert.deepEqual(history.entries[1].fired, [{ fire: 'price', path: 'a.md' }]);
});

test('a deleted file fires for the values it held; no triggers file fires nothing', () => {
  const root = project({ '.quenby/triggers.json': triggers, 'a.md': 'v3.1\n' });
  cli('seed-snapshot', root);
  fs.rmSync(path.join(root, 'a.md'));
  const run = cli('evaluate-project', '--root', root, '--paths', 'a.md', '--commit', '');
  assert.deepEqual(JSON.parse(run.out).fired,
    [{ path: 'a.md', fire: 'version', changed: [{ change: 'removed', value: '3.1' }] }]);

  const plain = project({ 'a.md': 'Price: 1\n' });
  const none = cli('evaluate-project', '--root', plain, '--paths', 'a.md', '--commit', '');
  assert.equal(none.code, 0, none.err);
  assert.equal(none.out, '{"fired":[]}\n');
});

test('bad arguments exit 2 with a message; an unreadable triggers file exits 1', () => {
  const root = project({ 'a.md': '' });
  const cases = [
    [],
    ['rewrite'],
    ['seed-snapshot'],
    ['seed-snapshot', path.join(root, 'missing')],
    ['evaluate-project', '--root', root, '--paths', 'a.md'],
    ['evaluate-project', '--root', root, '--paths', 'a.md', '--commit'],
    ['evaluate-project', '--root', root, '--paths', '../x.md', '--commit', ''],
    ['evaluate-project', '--root', root, '--paths', '/etc/x.md', '--commit', ''],
    ['evaluate-project', '--root', root, '--paths', 'a.md', '--commit', '', '--force', 'x'],
  ];
  for (const args of cases) {
    const run = cli(...args);
    assert.equal(run.code, 2, `${args.join(' ')}: ${run.err}`);
    assert.match(run.err, /^cli\.js: .+\nusage:/);
    assert.equal(run.out, '');
  }
  assert.equal(fs.existsSync(path.join(root, '.quenby')), false);

  fs.mkdirSync(path.join(root, '.quenby'));
  for (const broken of ['{not json', '{"id": "x"}', '[{"id": "x"}]', '[{"id": "x", "pattern": "("}]']) {
    fs.writeFileSync(path.join(root, '.quenby/triggers.json'), broken);
    const run = cli('evaluate-project', '--root', root, '--paths', 'a.md', '--commit', '');
    assert.equal(run.code, 1, broken);
    assert.match(run.err, /cannot read \.quenby\/triggers\.json/);
  }
  assert.deepEqual(fs.readdirSync(path.join(root, '.quenby')), ['triggers.json']);
});
