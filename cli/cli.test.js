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
  assert.equal(seeded.out, '{"fired":[],"seeded":2}\n');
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

test('nothing is read or written through a link, and a folder named like a file counts as gone', () => {
  const outside = project({ 'secret.md': 'Price: 99\n', 'notes/b.md': 'Price: 98\n' });
  const root = project({ '.quenby/triggers.json': triggers, 'c.md/keep': '' });
  fs.symlinkSync(path.join(outside, 'secret.md'), path.join(root, 'a.md'));
  fs.symlinkSync(path.join(outside, 'notes'), path.join(root, 'notes'));
  const run = cli('evaluate-project', '--root', root, '--paths', 'a.md,notes/b.md,c.md', '--commit', '');
  assert.equal(run.code, 0, run.err);
  assert.equal(run.out, '{"fired":[]}\n');
  assert.doesNotMatch(fs.readFileSync(path.join(root, '.quenby/_var_snapshot.json'), 'utf8'), /Price/);

  // A committed .quenby link must not lead the script's writes elsewhere.
  const linked = project({ 'a.md': 'Price: 1\n' });
  fs.mkdirSync(path.join(outside, 'q'));
  fs.writeFileSync(path.join(outside, 'q/triggers.json'), triggers);
  fs.symlinkSync(path.join(outside, 'q'), path.join(linked, '.quenby'));
  for (const args of [['seed-snapshot', linked], ['evaluate-project', '--root', linked, '--paths', 'a.md', '--commit', '']]) {
    const refused = cli(...args);
    assert.equal(refused.code, 1, refused.out);
    assert.match(refused.err, /not a plain file inside the project/);
  }
  assert.deepEqual(fs.readdirSync(path.join(outside, 'q')), ['triggers.json']);
});

test('temporary files are new files of the script: a committed link at a temporary name leads nowhere', () => {
  const outside = project({ x: 'keep me\n' });
  const root = project({ '.quenby/triggers.json': triggers, 'a.md': 'Price: 1\n' });
  const names = ['_var_snapshot.json.tmp', '_history.json.tmp'];
  for (const name of names) fs.symlinkSync(path.join(outside, 'x'), path.join(root, '.quenby', name));
  assert.equal(cli('seed-snapshot', root).code, 0);
  fs.writeFileSync(path.join(root, 'a.md'), 'Price: 2\n');
  const run = cli('evaluate-project', '--root', root, '--paths', 'a.md', '--commit', '');
  assert.equal(run.code, 0, run.err);
  assert.equal(JSON.parse(run.out).fired.length, 1);
  assert.equal(fs.readFileSync(path.join(outside, 'x'), 'utf8'), 'keep me\n');
  assert.deepEqual(fs.readdirSync(path.join(root, '.quenby')).sort(),
    ['_history.json', '_history.json.tmp', '_var_snapshot.json', '_var_snapshot.json.tmp', 'triggers.json']);
  for (const name of names) assert.ok(fs.lstatSync(path.join(root, '.quenby', name)).isSymbolicLink());
});

test('a trigger id that names an object property is kept like any other', () => {
  const root = project({ '.quenby/triggers.json': JSON.stringify([{ id: '__proto__', match: 'Price:' }]), 'a.md': 'Price: 1\n' });
  cli('seed-snapshot', root);
  assert.equal(cli('evaluate-project', '--root', root, '--paths', 'a.md', '--commit', '').out, '{"fired":[]}\n');
  fs.writeFileSync(path.join(root, 'a.md'), 'Price: 2\n');
  assert.equal(JSON.parse(cli('evaluate-project', '--root', root, '--paths', 'a.md', '--commit', '').out).fired.length, 1);
  assert.equal(cli('evaluate-project', '--root', root, '--paths', 'a.md', '--commit', '').out, '{"fired":[]}\n');
});

test('seeding passes over a file whose name is not UTF-8', () => {
  const root = project({ '.quenby/triggers.json': triggers, 'a.md': 'Price: 1\n' });
  fs.writeFileSync(Buffer.concat([Buffer.from(path.join(root, 'b')), Buffer.from([0xff]), Buffer.from('.md')]), 'Price: 2\n');
  const run = cli('seed-snapshot', root);
  assert.equal(run.code, 0, run.err);
  assert.deepEqual(Object.keys(JSON.parse(fs.readFileSync(path.join(root, '.quenby/_var_snapshot.json'))).files), ['a.md']);
});
