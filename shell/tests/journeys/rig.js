// What every journey needs: a private desktop (session bus with the recording
// notification server, Xvfb, trayer), local bare remotes that git reaches through
// url.<base>.insteadOf, the real program with its DevTools port, and its panel's
// page over that port. Runs under the cloud emulators (ui/tests/cloud/run).
import { spawn, spawnSync } from 'node:child_process';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const require = createRequire(path.join(process.env.QUENBY_UI_DIR, 'package.json'));
const { chromium } = require('playwright-core');

export const program = process.env.QUENBY_JOURNEY_PROGRAM;
export const outputDir = process.env.QUENBY_JOURNEY_OUTPUT ?? path.join(os.tmpdir(), 'quenby-journeys');
export const identifier = process.env.QUENBY_IDENTIFIER;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export async function until(what, check, timeoutMs = 20000) {
  const deadline = Date.now() + timeoutMs;
  let last;
  for (;;) {
    try {
      last = await check();
      if (last) return last;
    } catch (error) {
      last = error;
    }
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what} (last: ${last})`);
    await sleep(100);
  }
}

const busConfig = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', 'support', 'session-bus.conf');

function git(cwd, args, env) {
  const result = spawnSync('git', args, { cwd, env, encoding: 'utf8' });
  if (result.status !== 0) throw new Error(`git ${args.join(' ')} in ${cwd}: ${result.stderr}`);
  return result.stdout;
}

export class Desktop {
  constructor() {
    this.root = fs.realpathSync(fs.mkdtempSync(path.join(os.tmpdir(), 'quenby-journey-')));
    this.children = [];
    this.launches = 0;
  }

  path(...parts) {
    return path.join(this.root, ...parts);
  }

  // Starts a child in a process group of its own; with `fd3`, resolves the first line it writes there.
  startChild(name, argv, { env = this.env, fd3 = false } = {}) {
    const log = fs.openSync(this.path(`${name}.log`), 'a');
    const stdio = ['ignore', log, log];
    if (fd3) stdio.push('pipe');
    const child = spawn(argv[0], argv.slice(1), { env, stdio, detached: true });
    fs.closeSync(log);
    this.children.push(child);
    child.exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve(signal ?? code)));
    if (!fd3) return { child };
    const line = new Promise((resolve, reject) => {
      let text = '';
      child.stdio[3].on('data', (chunk) => {
        text += chunk;
        if (text.includes('\n')) resolve(text.split('\n')[0].trim());
      });
      child.on('exit', () => reject(new Error(`${name} ended; see ${this.path(`${name}.log`)}`)));
    });
    return { child, line };
  }

  async start() {
    for (const folder of ['home', 'config', 'data', 'etc-xdg', 'cache', 'runtime', 'remotes', 'output'])
      fs.mkdirSync(this.path(folder), { recursive: true, mode: 0o700 });
    this.env = {
      PATH: process.env.PATH,
      HOME: this.path('home'),
      XDG_CONFIG_HOME: this.path('config'),
      XDG_DATA_HOME: this.path('data'),
      XDG_CONFIG_DIRS: this.path('etc-xdg'),
      XDG_CACHE_HOME: this.path('cache'),
      XDG_RUNTIME_DIR: this.path('runtime'),
      LANG: 'C.UTF-8',
      TZ: 'UTC',
      GIT_CONFIG_GLOBAL: this.path('home', 'gitconfig'),
      GIT_CONFIG_NOSYSTEM: '1',
      GIT_TERMINAL_PROMPT: '0',
    };
    // Remotes are reached through a link named after the host, so an address git
    // prints after rewriting still names GitHub.
    fs.symlinkSync(this.path('remotes'), this.path('github.com'));
    fs.writeFileSync(
      this.env.GIT_CONFIG_GLOBAL,
      '[user]\n\tname = Ada Lovelace\n\temail = ada@example.test\n' +
        '[init]\n\tdefaultBranch = main\n' +
        `[url "file://${this.path('github.com')}/"]\n\tinsteadOf = https://github.com/\n`,
    );

    const bus = this.startChild('dbus', [
      'dbus-run-session', `--config-file=${busConfig}`, '--',
      'sh', '-c', 'echo "$DBUS_SESSION_BUS_ADDRESS" >&3; exec sleep 86400',
    ], { fd3: true });
    this.env.DBUS_SESSION_BUS_ADDRESS = await bus.line;

    const xvfb = this.startChild('xvfb', ['Xvfb', '-displayfd', '3', '-screen', '0', '1280x900x24', '-nolisten', 'tcp'],
      { fd3: true });
    this.env.DISPLAY = `:${await xvfb.line}`;
    this.env.QT_QPA_PLATFORM = 'xcb';

    this.startChild('trayer', ['trayer', '--edge', 'top', '--align', 'right', '--widthtype', 'request', '--height', '24']);
    this.run(['timeout', '10', 'xdotool', 'search', '--sync', '--classname', 'panel']);

    this.notificationsFile = this.path('notifications.jsonl');
    this.startChild('recorder', [process.env.QUENBY_NOTIFICATION_RECORDER, this.notificationsFile]);
    await until('the notification recorder', () => fs.existsSync(`${this.notificationsFile}.ready`), 10000);
  }

  run(argv, { allowFailure = false } = {}) {
    const result = spawnSync(argv[0], argv.slice(1), { env: this.env, encoding: 'utf8' });
    if (result.status !== 0 && !allowFailure) throw new Error(`${argv.join(' ')}: ${result.stderr}`);
    return result.status === 0 ? result.stdout : null;
  }

  git(cwd, ...args) {
    return git(cwd, args, this.env);
  }

  // A bare remote owner/name with one commit of `files`, as GitHub would hold it.
  makeRemote(slug, files) {
    const bare = this.path('remotes', `${slug}.git`);
    fs.mkdirSync(path.dirname(bare), { recursive: true });
    this.git(this.root, 'init', '--bare', '-q', bare);
    const seed = this.path('seed', slug);
    this.git(this.root, 'clone', '-q', bare, seed);
    for (const [name, text] of Object.entries(files)) fs.writeFileSync(path.join(seed, name), text);
    this.git(seed, 'add', '-A');
    this.git(seed, 'commit', '-q', '-m', 'First notes');
    this.git(seed, 'push', '-q', 'origin', 'HEAD:main');
    return bare;
  }

  // A file's text on the remote's main branch.
  remoteFile(bare, name) {
    return this.git(this.root, '--git-dir', bare, 'show', `main:${name}`);
  }

  remoteSubjects(bare) {
    return this.git(this.root, '--git-dir', bare, 'log', '--format=%s', 'main').trim().split('\n');
  }

  configPath() {
    return this.path('config', identifier, 'config.json');
  }

  config() {
    return JSON.parse(fs.readFileSync(this.configPath(), 'utf8'));
  }

  notifications() {
    if (!fs.existsSync(this.notificationsFile)) return [];
    return fs.readFileSync(this.notificationsFile, 'utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l));
  }

  screenshot(file) {
    this.run([process.env.QUENBY_SCREEN_GRAB, file], { allowFailure: true });
  }

  async stop() {
    for (const child of this.children.reverse()) {
      if (child.exitCode === null && child.signalCode === null) {
        try {
          process.kill(-child.pid, 'SIGTERM');
        } catch {
          /* already gone */
        }
        await Promise.race([child.exited, sleep(3000)]);
      }
    }
    if (!process.env.QUENBY_JOURNEY_KEEP) fs.rmSync(this.root, { recursive: true, force: true });
  }
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// The program's windows (icon, panel, dialogs) on the display: of one process, or of every one.
export function programWindows(desktop, { pid = null, onlyVisible = true } = {}) {
  const search = ['xdotool', 'search'];
  if (onlyVisible) search.push('--onlyvisible');
  if (pid !== null) search.push('--pid', String(pid));
  search.push('--classname', 'quenby-dade');
  const ids = desktop.run(search, { allowFailure: true }) ?? '';
  return ids.split('\n').filter(Boolean).map((id) => {
    const text = desktop.run(['xdotool', 'getwindowgeometry', '--shell', id], { allowFailure: true }) ?? '';
    const value = (key) => Number((text.match(new RegExp(`^${key}=(\\d+)`, 'm')) ?? [])[1] ?? 0);
    return { id, x: value('X'), y: value('Y'), width: value('WIDTH'), height: value('HEIGHT') };
  });
}

export const isIcon = (w) => w.width > 0 && w.width <= 64 && w.height <= 64;

// The real tray program on the desktop, with its panel's page over the DevTools protocol.
export class Program {
  constructor(desktop) {
    this.desktop = desktop;
  }

  async start(args = []) {
    this.panelId = null;
    this.port = await freePort();
    const d = this.desktop;
    d.launches += 1;
    this.name = `program-${d.launches}`;
    this.logFile = d.path(`${this.name}.log`);
    const env = {
      ...d.env,
      QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${this.port}`,
      QTWEBENGINE_CHROMIUM_FLAGS: '--disable-gpu',
    };
    if (process.getuid() === 0) env.QTWEBENGINE_DISABLE_SANDBOX = '1';
    const { child } = d.startChild(this.name, [program, ...args], { env });
    this.child = child;
    this.browser = await until('the DevTools port', async () => {
      if (child.exitCode !== null) throw new Error(`the program ended early:\n${this.log()}`);
      return chromium.connectOverCDP(`http://127.0.0.1:${this.port}`, { noDefaults: true });
    }, 30000);
    this.page = await until('the panel page', () =>
      this.browser.contexts()[0]?.pages().find((p) => p.url().startsWith('quenby://app/')));
    // A first function call starts its emulator worker, which takes seconds.
    this.page.setDefaultTimeout(30000);
    await this.page.waitForSelector('.window');
    this.problems = [];
    this.page.on('pageerror', (error) => this.problems.push(error.message));
    // The page's console goes beside the program's standard error, for a failing journey.
    this.page.on('console', (message) => fs.appendFileSync(this.logFile, `[page ${message.type()}] ${message.text()}\n`));
    return this.page;
  }

  log() {
    return fs.existsSync(this.logFile) ? fs.readFileSync(this.logFile, 'utf8') : '';
  }

  windows(onlyVisible = true) {
    return programWindows(this.desktop, { pid: this.child.pid, onlyVisible });
  }

  icon() {
    return this.windows().find((w) => isIcon(w) && w.x > 0);
  }

  // The panel is told by its window role, whatever size the screen gives it.
  isPanel(w) {
    if (this.panelId) return w.id === this.panelId;
    if (isIcon(w)) return false;
    const role = this.desktop.run(['xprop', '-id', w.id, 'WM_WINDOW_ROLE'], { allowFailure: true }) ?? '';
    if (!role.includes('= "status"')) return false;
    this.panelId = w.id;
    return true;
  }

  panel() {
    return this.windows().find((w) => this.isPanel(w));
  }

  async waitForPanel(visible, timeoutMs = 10000) {
    await until(`the panel ${visible ? 'shown' : 'hidden'}`, () => Boolean(this.panel()) === visible, timeoutMs);
  }

  async clickIcon(button = 1) {
    const icon = await until('the tray icon', () => this.icon());
    this.desktop.run(['xdotool', 'mousemove', String(icon.x + icon.width / 2), String(icon.y + icon.height / 2),
      'click', String(button)]);
  }

  // A hidden view draws nothing: clicks and screenshots need it shown.
  // A click within 280 ms of a hide on focus loss is ignored, so it is tried again.
  async showPanel() {
    await until('the panel shown by a click', async () => {
      if (this.panel()) return true;
      await this.clickIcon(1);
      await this.waitForPanel(true, 1500).catch(() => {});
      return Boolean(this.panel());
    });
  }

  // A click on the icon, past the window in which the program ignores one.
  async clickIconLater() {
    await sleep(400);
    await this.clickIcon(1);
  }

  // Chooses a tray menu item by its place (0 is the first, disabled status line; the
  // separator after it is not counted, as the keyboard skips it).
  async chooseMenuItem(index) {
    await this.clickIcon(3);
    await sleep(500);
    this.desktop.run(['xdotool', 'key', '--delay', '80', ...Array(index).fill('Down'), 'Return']);
  }

  // Answers the real folder dialog with the keyboard, as a user types a path.
  async answerFolderDialog(folder) {
    const dialog = await until('the folder dialog', () =>
      this.windows().find((w) => w.width > 64 && !this.isPanel(w)));
    await sleep(500);
    this.desktop.run(['xdotool', 'windowfocus', '--sync', dialog.id]);
    this.desktop.run(['xdotool', 'key', 'ctrl+a']);
    this.desktop.run(['xdotool', 'type', '--delay', '20', folder]);
    this.desktop.run(['xdotool', 'key', 'Return']);
    await until('the folder dialog to close', () => !this.windows().some((w) => w.id === dialog.id));
  }

  async quit() {
    await this.chooseMenuItem(6);
    return Promise.race([this.child.exited, sleep(20000).then(() => 'still running')]);
  }

  async stop() {
    await this.browser?.close().catch(() => {});
    if (this.child && this.child.exitCode === null && this.child.signalCode === null) {
      try {
        process.kill(-this.child.pid, 'SIGTERM');
      } catch {
        /* gone */
      }
      await Promise.race([this.child.exited, sleep(5000)]);
    }
  }
}

// Runs a journey and leaves its end state in the output folder: a screenshot of
// the panel and of the screen; when it fails, the program's standard error too.
export async function journey(name, programRef, body) {
  fs.mkdirSync(outputDir, { recursive: true });
  const started = Date.now();
  try {
    await body();
  } catch (error) {
    const program = programRef();
    if (program) fs.writeFileSync(path.join(outputDir, `${name}.stderr.log`), program.log());
    throw error;
  } finally {
    const program = programRef();
    if (program?.page && !program.page.isClosed()) {
      await program.page.screenshot({ path: path.join(outputDir, `${name}.png`) }).catch(() => {});
    }
    program?.desktop.screenshot(path.join(outputDir, `${name}.screen.png`));
    console.log(`${name}: ${((Date.now() - started) / 1000).toFixed(1)} s`);
  }
}
