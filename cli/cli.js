#!/usr/bin/env node
'use strict';
// Stand-in for the product's trigger script. A project's triggers live in
// .quenby/triggers.json, a list of {"id", "match"} (lines that contain the
// text) or {"id", "pattern"} (regular expression matches, first group when
// there is one). The values a trigger watches are kept per Markdown file in
// .quenby/_var_snapshot.json; a trigger fires for a file when they change.
const crypto = require('crypto');
const fs = require('fs');
const path = require('path');

const TRIGGERS = '.quenby/triggers.json';
const SNAPSHOT = '.quenby/_var_snapshot.json';
const HISTORY = '.quenby/_history.json';
const HISTORY_KEPT = 50;
const USAGE = 'usage: cli.js seed-snapshot FOLDER\n' +
  '       cli.js evaluate-project --root FOLDER --paths A.md,B/C.md --commit COMMIT\n';

class UsageError extends Error {}
class DataError extends Error {}

// Keyed by outside text (trigger ids, paths): a plain object would take
// "__proto__" as its prototype and drop the entry.
const dict = () => Object.create(null);

// Objects with their keys sorted, at every depth, so output never depends on
// insertion order.
function stable(value) {
  if (Array.isArray(value)) return value.map(stable);
  if (value && typeof value === 'object') {
    const out = dict();
    for (const key of Object.keys(value).sort()) out[key] = stable(value[key]);
    return out;
  }
  return value;
}

// What lies at `relative` under the root, links not followed: "file",
// "folder", "missing", or "link" when any component is one. What is read here
// ends up in committed files, so nothing may be fetched from outside the root.
function entryKind(root, relative) {
  const parts = relative.split('/');
  let at = root;
  for (let i = 0; i < parts.length; i++) {
    at = path.join(at, parts[i]);
    let info;
    try {
      info = fs.lstatSync(at);
    } catch (error) {
      if (error.code === 'ENOENT' || error.code === 'ENOTDIR') return 'missing';
      throw new DataError(`cannot read ${relative}: ${error.message}`);
    }
    if (info.isSymbolicLink()) return 'link';
    if (i < parts.length - 1 && !info.isDirectory()) return 'missing';
    if (i === parts.length - 1) return info.isFile() ? 'file' : info.isDirectory() ? 'folder' : 'other';
  }
  return 'missing';
}

function readJson(root, relative, missing) {
  const kind = entryKind(root, relative);
  if (kind === 'missing') return missing;
  if (kind !== 'file') throw new DataError(`cannot read ${relative}: not a plain file inside the project`);
  let text;
  try {
    text = fs.readFileSync(path.join(root, relative), 'utf8');
  } catch (error) {
    if (error.code === 'ENOENT') return missing;
    throw new DataError(`cannot read ${relative}: ${error.message}`);
  }
  try {
    return JSON.parse(text);
  } catch (error) {
    throw new DataError(`cannot read ${relative}: ${error.message}`);
  }
}

// Written beside and renamed over, so a reader never sees half a file. The
// temporary file is a new one of our own: created exclusively under a name
// nobody else chose, never opened through a link (a committed link there
// would otherwise lead the write to any file), and removed when the write fails.
function writeJson(root, relative, value) {
  const folder = entryKind(root, path.posix.dirname(relative));
  if (folder !== 'missing' && folder !== 'folder') {
    throw new DataError(`cannot write ${relative}: its folder is not a plain folder inside the project`);
  }
  const file = path.join(root, relative);
  fs.mkdirSync(path.dirname(file), { recursive: true });
  const temporary = `${file}.${process.pid}.${crypto.randomBytes(6).toString('hex')}.tmp`;
  const { O_WRONLY, O_CREAT, O_EXCL, O_NOFOLLOW } = fs.constants;
  let fd;
  try {
    fd = fs.openSync(temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0o644);
  } catch (error) {
    throw new DataError(`cannot write ${relative}: ${error.message}`);
  }
  try {
    fs.writeFileSync(fd, JSON.stringify(stable(value), null, 2) + '\n');
    fs.closeSync(fd);
    fd = undefined;
    fs.renameSync(temporary, file);
  } catch (error) {
    if (fd !== undefined) fs.closeSync(fd);
    fs.rmSync(temporary, { force: true });
    throw new DataError(`cannot write ${relative}: ${error.message}`);
  }
}

function loadTriggers(root) {
  const list = readJson(root, TRIGGERS, []);
  const bad = (why) => new DataError(`cannot read ${TRIGGERS}: ${why}`);
  if (!Array.isArray(list)) throw bad('expected a list of triggers');
  const seen = new Set();
  return list.map((t, i) => {
    if (!t || typeof t !== 'object' || typeof t.id !== 'string' || t.id === '') throw bad(`trigger ${i} has no id`);
    if (seen.has(t.id)) throw bad(`trigger id "${t.id}" appears twice`);
    seen.add(t.id);
    if (typeof t.match === 'string' && t.match !== '' && t.pattern === undefined) {
      const text = t.match;
      return { id: t.id, values: (doc) => doc.split(/\r?\n/).filter((line) => line.includes(text)) };
    }
    if (typeof t.pattern === 'string' && t.match === undefined) {
      let re;
      try {
        re = new RegExp(t.pattern, 'gm');
      } catch (error) {
        throw bad(`trigger "${t.id}": ${error.message}`);
      }
      return { id: t.id, values: (doc) => [...doc.matchAll(re)].map((m) => (m.length > 1 ? m[1] ?? '' : m[0])) };
    }
    throw bad(`trigger "${t.id}" needs either a non-empty "match" text or a "pattern"`);
  }).sort((a, b) => (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
}

function watched(triggers, doc) {
  const out = dict();
  for (const t of triggers) out[t.id] = t.values(doc);
  return out;
}

// Values in `a` that `b` does not hold, counted as a multiset.
function minus(a, b) {
  const left = new Map();
  for (const v of b) left.set(v, (left.get(v) || 0) + 1);
  return a.filter((v) => {
    const n = left.get(v) || 0;
    if (n > 0) left.set(v, n - 1);
    return n === 0;
  });
}

function markdownFiles(root, relative = '') {
  const found = [];
  for (const entry of fs.readdirSync(path.join(root, relative), { withFileTypes: true, encoding: 'buffer' })) {
    const name = entry.name.toString();
    // A name that is not UTF-8 cannot be named back to the file system as text.
    if (!Buffer.from(name).equals(entry.name)) continue;
    if (name.startsWith('.') || name === 'node_modules') continue;
    const rel = relative ? `${relative}/${name}` : name;
    if (entry.isDirectory()) found.push(...markdownFiles(root, rel));
    else if (entry.isFile() && name.toLowerCase().endsWith('.md')) found.push(rel);
  }
  return found.sort();
}

function requireFolder(folder, what) {
  let isFolder = false;
  try {
    isFolder = fs.statSync(folder).isDirectory();
  } catch {
    // reported below
  }
  if (!isFolder) throw new UsageError(`${what} "${folder}" is not a folder`);
}

function appendHistory(root, entry) {
  let entries;
  try {
    entries = readJson(root, HISTORY, {}).entries;
  } catch {
    entries = undefined;  // our own log: a damaged one starts over
  }
  if (!Array.isArray(entries)) entries = [];
  entries.push(entry);
  writeJson(root, HISTORY, { entries: entries.slice(-HISTORY_KEPT) });
}

function seedSnapshot(args) {
  if (args.length !== 1 || args[0] === '') throw new UsageError('seed-snapshot takes exactly one FOLDER');
  const root = args[0];
  requireFolder(root, 'FOLDER');
  const triggers = loadTriggers(root);
  const files = dict();
  for (const rel of markdownFiles(root)) files[rel] = watched(triggers, fs.readFileSync(path.join(root, rel), 'utf8'));
  writeJson(root, SNAPSHOT, { files });
  appendHistory(root, { event: 'seed-snapshot', files: Object.keys(files).length });
  // Nothing can fire at a seed; the list keeps both commands' output one form.
  return { fired: [], seeded: Object.keys(files).length };
}

function parseOptions(args, names) {
  const options = {};
  for (let i = 0; i < args.length; i += 2) {
    const name = args[i];
    if (!names.includes(name)) throw new UsageError(`unknown argument "${name}"`);
    if (name in options) throw new UsageError(`${name} given twice`);
    if (i + 1 >= args.length) throw new UsageError(`${name} needs a value`);
    options[name] = args[i + 1];
  }
  for (const name of names) if (!(name in options)) throw new UsageError(`${name} is missing`);
  return options;
}

// "a.md,b/c.md" as sorted unique relative paths; nothing may leave the root.
function parsePaths(list) {
  const paths = new Set();
  for (const item of list.split(',')) {
    if (item === '') continue;
    const parts = item.split('/').filter((p) => p !== '' && p !== '.');
    if (item.startsWith('/') || item.includes('\\') || parts.includes('..') || parts.length === 0) {
      throw new UsageError(`path "${item}" must be relative to the root and stay inside it`);
    }
    paths.add(parts.join('/'));
  }
  return [...paths].sort();
}

function evaluateProject(args) {
  const options = parseOptions(args, ['--root', '--paths', '--commit']);
  const root = options['--root'];
  requireFolder(root, '--root');
  const paths = parsePaths(options['--paths']);
  const triggers = loadTriggers(root);
  const snapshot = readJson(root, SNAPSHOT, { files: {} });
  if (!snapshot || typeof snapshot.files !== 'object' || Array.isArray(snapshot.files)) {
    throw new DataError(`cannot read ${SNAPSHOT}: expected an object with "files"`);
  }
  snapshot.files = Object.assign(dict(), snapshot.files);
  const fired = [];
  for (const rel of paths) {
    // Like seeding, which lists plain files only: anything else counts as gone.
    let doc = null;
    if (entryKind(root, rel) === 'file') {
      try {
        doc = fs.readFileSync(path.join(root, rel), 'utf8');
      } catch (error) {
        throw new DataError(`cannot read ${rel}: ${error.message}`);
      }
    }
    const now = doc === null ? dict() : watched(triggers, doc);
    const before = snapshot.files[rel] || {};
    for (const t of triggers) {
      const was = Array.isArray(before[t.id]) ? before[t.id] : [];
      const is = now[t.id] || [];
      const changed = [
        ...minus(was, is).map((value) => ({ change: 'removed', value })),
        ...minus(is, was).map((value) => ({ change: 'added', value })),
      ];
      if (changed.length) fired.push({ path: rel, fire: t.id, changed });
    }
    if (doc === null) delete snapshot.files[rel];
    else snapshot.files[rel] = now;
  }
  writeJson(root, SNAPSHOT, snapshot);
  appendHistory(root, {
    event: 'evaluate-project',
    commit: options['--commit'],
    fired: fired.map(({ path: p, fire }) => ({ path: p, fire })),
  });
  return { fired };
}

function main(argv) {
  const [command, ...args] = argv;
  const commands = { 'seed-snapshot': seedSnapshot, 'evaluate-project': evaluateProject };
  try {
    if (!Object.hasOwn(commands, command ?? '')) throw new UsageError(`unknown command "${command ?? ''}"`);
    process.stdout.write(JSON.stringify(stable(commands[command](args))) + '\n');
    return 0;
  } catch (error) {
    process.stderr.write(`cli.js: ${error.message}\n`);
    if (error instanceof UsageError) {
      process.stderr.write(USAGE);
      return 2;
    }
    return 1;
  }
}

process.exitCode = main(process.argv.slice(2));
