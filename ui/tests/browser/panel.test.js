// The built page in Debian's Chromium under the program's content security policy, with
// the native bridge replaced by a recording double. Screenshots go to QUENBY_TEST_OUTPUT.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { browserOptions } from './chromium.js';
import { startServer } from './server.js';
import { installBridge } from './bridge-double.js';
import { buildTestPage } from './build-page.js';
import * as fx from '../fixtures.js';

const uiDir = fileURLToPath(new URL('../..', import.meta.url));
const outputDir = process.env.QUENBY_TEST_OUTPUT || path.join(uiDir, 'test-output');
const realDist = process.env.QUENBY_PAGE_DIST;
const policy = readPolicy();

function readPolicy() {
  const file = process.env.QUENBY_CONTENT_SECURITY_POLICY_FILE;
  if (!file) throw new Error('QUENBY_CONTENT_SECURITY_POLICY_FILE is not set; run these tests through ctest.');
  return readFileSync(file, 'utf8').trim();
}

let browser;
let testDist;
let testServer;
let realServer;

before(async () => {
  mkdirSync(outputDir, { recursive: true });
  testDist = mkdtempSync(path.join(os.tmpdir(), 'quenby-page-'));
  await buildTestPage(testDist);
  testServer = await startServer(testDist, policy);
  if (realDist) realServer = await startServer(realDist, policy);
  browser = await chromium.launch(browserOptions());
});

after(async () => {
  await browser?.close();
  await testServer?.close();
  await realServer?.close();
  if (testDist) rmSync(testDist, { recursive: true, force: true });
});

async function openPanel(scenario, { width = 720, height = 820, server = testServer } = {}) {
  const context = await browser.newContext({ viewport: { width, height } });
  // The web-font service is outside the test: its requests fail at once instead of waiting on the network.
  await context.route((url) => url.origin !== server.url, (route) => route.abort());
  const page = await context.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(error.message));
  await page.addInitScript(installBridge, scenario);
  await page.goto(`${server.url}/index.html`);
  await page.waitForSelector('.window');
  return { page, problems, close: () => context.close() };
}

const signedIn = (overrides = {}, extra = {}) => ({
  user: fx.user,
  cloudProjects: fx.cloudProjects,
  answers: fx.answers(overrides),
  ...extra,
});

async function shot(page, name) {
  await page.screenshot({ path: path.join(outputDir, `${name}.png`) });
}

async function box(page, selector) {
  const b = await page.locator(selector).first().boundingBox();
  assert.ok(b, `${selector} is on the page`);
  return b;
}

test('the built page is the four files the shell embeds, with one module script and one style sheet', { skip: !realDist }, () => {
  const files = readdirSync(realDist, { recursive: true, withFileTypes: true })
    .filter((entry) => entry.isFile())
    .map((entry) => path.relative(realDist, path.join(entry.parentPath ?? entry.path, entry.name)))
    .sort();
  assert.equal(files.length, 4, files.join(', '));
  const kinds = files.map((f) => f.replace(/^assets\/index-[\w-]+\.(js|css)$/, 'assets/index-*.$1')).sort();
  assert.deepEqual(kinds, ['assets/index-*.css', 'assets/index-*.js', 'icon-128.png', 'index.html']);
  const html = readFileSync(path.join(realDist, 'index.html'), 'utf8');
  assert.match(html, /<html lang="en">/);
  assert.match(html, /<title>Quenby Dade<\/title>/);
  assert.equal(html.match(/<script\b/g).length, 1);
  assert.match(html, /<script type="module" crossorigin src="\/assets\/index-[\w-]+\.js"><\/script>/);
  assert.match(html, /family=IBM\+Plex\+Sans:wght@400;500;600&family=Space\+Grotesk:wght@500;600;700&display=swap/);
  assert.doesNotMatch(html, /%VITE_/);
});

test('the policy runs the page module and refuses inline script', async () => {
  const server = realServer ?? testServer;
  const { page, problems, close } = await openPanel({ answers: fx.answers() }, { server });
  await page.waitForSelector('.gate-card');
  const outcome = await page.evaluate(
    () =>
      new Promise((resolve) => {
        document.addEventListener('securitypolicyviolation', (e) => resolve({ blocked: e.violatedDirective }), {
          once: true,
        });
        const script = document.createElement('script');
        script.textContent = 'window.__inlineRan = true;';
        document.body.append(script);
        setTimeout(() => resolve({ blocked: null }), 1000);
      }),
  );
  assert.match(String(outcome.blocked), /^script-src/);
  assert.equal(await page.evaluate(() => window.__inlineRan), undefined);
  assert.deepEqual(problems, []);
  await shot(page, 'signed-out');
  await close();
});

// The page the program carries, with its real cloud side, as a build without cloud settings makes it.
test('without cloud settings the card says so, and neither a launch link nor a loopback code reaches out', {
  skip: !realDist || process.env.VITE_QUENBY_CLOUD_PLACEHOLDERS !== '1',
}, async () => {
  const scenario = { answers: { ...fx.answers(), 'deep-link:get_current': ['quenbydocs://auth?code=from-launch'] } };
  const { page, problems, close } = await openPanel(scenario, { server: realServer });
  const outside = [];
  const fontHosts = [process.env.VITE_QUENBY_FONT_STYLE_HOST, process.env.VITE_QUENBY_FONT_FILE_HOST];
  page.on('request', (request) => {
    const url = new URL(request.url());
    if (url.origin !== realServer.url && !fontHosts.includes(url.hostname)) outside.push(request.url());
  });
  await page.waitForSelector('.gate-card .lead');
  assert.equal(await page.locator('.gate-card .lead').textContent(), 'This build has no cloud settings, so sign-in is not available.');
  assert.equal(await page.locator('.gate-card button, .gate-card input').count(), 0);
  await page.evaluate(() => window.__emit('desktop-auth-code', 'from-loopback'));
  await page.waitForTimeout(1500);
  assert.deepEqual(outside, []);
  const asked = await page.evaluate(() => window.__bridgeCalls.map((c) => c.key));
  assert.ok(!asked.includes('begin_desktop_auth') && !asked.includes('opener:open_url'), asked.join(', '));
  assert.equal(await page.locator('.gate-card .err').count(), 0);
  assert.deepEqual(problems, []);
  await shot(page, 'signed-out-without-cloud-settings');
  await close();
});

test('signed out: the sign-in card shows and the page asks for its data once per start step', async () => {
  const { page, close } = await openPanel({ answers: fx.answers() });
  await page.waitForSelector('.gate-card');
  assert.equal(await page.locator('h1').textContent(), 'Sign in');
  assert.equal(await page.locator('#toolbar-sync').count(), 0);
  const listened = await page.evaluate(() =>
    window.__bridgeCalls.filter((c) => c.key === 'event:listen').map((c) => c.args.event),
  );
  assert.deepEqual(listened, ['open-settings', 'status', 'history']);
  await close();
});

test('at 720 x 820 the rail stands beside the main area', async () => {
  const { page, problems, close } = await openPanel(signedIn());
  await page.waitForSelector('.project-row.active');
  const rail = await box(page, '.rail');
  const main = await box(page, '.main');
  assert.equal(rail.width, 232);
  assert.ok(rail.x + rail.width <= main.x + 0.5, 'main starts right of the rail');
  assert.equal(Math.round(rail.y), Math.round(main.y));
  assert.equal(Math.round(main.x + main.width), 720);
  // Outside the card's rounded corners the transparent window must show the desktop.
  const under = await page.evaluate(() =>
    ['html', 'body', '#app'].map((s) => getComputedStyle(document.querySelector(s)).backgroundColor));
  assert.deepEqual(under, ['rgba(0, 0, 0, 0)', 'rgba(0, 0, 0, 0)', 'rgba(0, 0, 0, 0)']);
  assert.deepEqual(problems, []);
  await shot(page, 'project-overview');
  await close();
});

test('at 640 px and narrower the rail stacks above the main area, at most 42 % high', async () => {
  for (const width of [640, 480]) {
    const many = Array.from({ length: 30 }, (_, i) => fx.project(`p${i}`, { name: `Project ${i}` }));
    const { page, close } = await openPanel(signedIn({ list_projects: many }), { width, height: 820 });
    await page.waitForSelector('.project-row.active');
    const rail = await box(page, '.rail');
    const main = await box(page, '.main');
    assert.ok(main.y >= rail.y + rail.height - 0.5, `main below the rail at ${width}px`);
    assert.ok(rail.height <= 0.42 * 820 + 0.5, `rail ${rail.height}px high at ${width}px`);
    const listScrolls = await page.$eval('.project-list', (el) => el.scrollHeight > el.clientHeight);
    assert.ok(listScrolls, 'the project list scrolls inside the rail');
    if (width === 640) await shot(page, 'narrow-640');
    await close();
  }
});

test('a long folder path wraps and a long user name ends in an ellipsis', async () => {
  const folder = `/home/ada/${'very-long-folder-name-without-breaks'.repeat(6)}/docs`;
  const longUser = { ...fx.user, displayName: 'Augusta Ada King, Countess of Lovelace and Byron' };
  const { page, close } = await openPanel(
    signedIn({ list_projects: [fx.project('handbook', { name: 'Handbook', folder, github_repo: 'q/h' })] }, { user: longUser }),
  );
  await page.waitForSelector('.meta');
  const layout = await page.evaluate(() => {
    const main = document.querySelector('.main');
    const dd = [...document.querySelectorAll('.meta dd')].find((d) => d.textContent.startsWith('/home/ada'));
    const name = document.querySelector('.who-name');
    return {
      mainOverflow: main.scrollWidth - main.clientWidth,
      ddLines: dd.getBoundingClientRect().height / parseFloat(getComputedStyle(dd).lineHeight),
      nameCut: name.scrollWidth > name.clientWidth,
      ellipsis: getComputedStyle(name).textOverflow,
      railOverflow: document.querySelector('.rail').scrollWidth - document.querySelector('.rail').clientWidth,
    };
  });
  assert.equal(layout.mainOverflow, 0);
  assert.ok(layout.ddLines > 1.5, 'the folder path takes more than one line');
  assert.ok(layout.nameCut);
  assert.equal(layout.ellipsis, 'ellipsis');
  assert.equal(layout.railOverflow, 0);
  await close();
});

test('conflict cards keep equal widths and a long side scrolls inside its block', async () => {
  const long = Array.from({ length: 120 }, (_, i) => `line ${i} ${'x'.repeat(i % 50)}`).join('\n');
  const conflicts = [{ ...fx.conflicts[0], mine: { ...fx.conflicts[0].mine, text: long } }, fx.conflicts[1]];
  const { page, close } = await openPanel(signedIn({ project_conflicts: conflicts }));
  await page.waitForSelector('.project-row.active');
  await page.click('[data-select="notes"]');
  await page.click('[data-tab="conflicts"]');
  await page.waitForSelector('.version-card');
  const cards = await page.$$eval('.version-card', (els) => els.map((el) => el.getBoundingClientRect().width));
  assert.equal(cards.length, 2);
  assert.ok(Math.abs(cards[0] - cards[1]) < 1, `cards ${cards.join(' / ')} px wide`);
  const pre = await page.$eval('.version-card pre', (el) => ({ height: el.clientHeight, scroll: el.scrollHeight, style: getComputedStyle(el).maxHeight }));
  assert.equal(pre.style, '220px');
  assert.ok(pre.scroll > pre.height);
  assert.equal(await page.locator('[data-tab="conflicts"]').textContent(), 'Conflicts (2)');
  await shot(page, 'conflicts');
  await close();
});

test('history and settings screens; settings opens from the native event', async () => {
  const { page, problems, close } = await openPanel(signedIn());
  await page.waitForSelector('.project-row.active');
  await page.click('[data-tab="history"]');
  await page.waitForSelector('.history');
  await shot(page, 'history');
  await page.evaluate(() => window.__emit('open-settings', null));
  await page.waitForSelector('#sync-mode');
  assert.equal(await page.inputValue('#sync-interval'), '45');
  await shot(page, 'settings');
  await page.selectOption('#sync-mode', 'manual');
  assert.equal(await page.locator('#sync-interval-field').isHidden(), true);
  assert.equal(await page.textContent('#sync-mode-hint'), 'Nothing commits until you press Sync.');
  await page.click('#save-prefs');
  await page.waitForSelector('p.ok');
  const line = await box(page, 'p.ok');
  assert.ok(line.y + line.height <= 820, 'the message line is in view without scrolling');
  await shot(page, 'settings-saved');
  assert.deepEqual(problems, []);
  await close();
});

test('the add list offers the website projects not on this machine', async () => {
  const { page, close } = await openPanel(signedIn());
  await page.waitForSelector('.project-row.active');
  await page.click('#add-project');
  const names = await page.$$eval('[data-install] b', (els) => els.map((el) => el.textContent));
  assert.deepEqual(names, ['API reference', 'Engineering blog']);
  assert.equal(await page.getAttribute('#add-project', 'aria-label'), 'Close project list');
  await shot(page, 'add-from-website');
  await close();
});

test('typing in the search field keeps its focus and caret across the redraw', async () => {
  const { page, close } = await openPanel(signedIn());
  await page.waitForSelector('.project-row.active');
  await page.click('#filter');
  await page.keyboard.type('quenby/hand');
  await page.keyboard.press('ArrowLeft');
  await page.keyboard.type('X');
  const field = await page.evaluate(() => ({
    focused: document.activeElement?.id,
    value: document.activeElement?.value,
    caret: document.activeElement?.selectionStart,
  }));
  assert.deepEqual(field, { focused: 'filter', value: 'quenby/hanXd', caret: 11 });
  await close();
});

test('icon buttons and marks are labelled for assistive technology; arrows are hidden', async () => {
  const { page, close } = await openPanel(signedIn());
  await page.waitForSelector('.project-row.active');
  const report = await page.evaluate(() => ({
    unnamed: [...document.querySelectorAll('button')]
      .filter((b) => !b.textContent.trim() && !b.getAttribute('aria-label'))
      .map((b) => b.outerHTML),
    marks: [...document.querySelectorAll('.link-mark')].map((m) => m.getAttribute('aria-label')),
    arrows: [...document.querySelectorAll('.sync-mark > span')].map((s) => s.getAttribute('aria-hidden')),
    svgs: [...document.querySelectorAll('svg')].filter((s) => s.getAttribute('aria-hidden') !== 'true').length,
  }));
  assert.deepEqual(report.unnamed, []);
  assert.deepEqual([...new Set(report.marks)].sort(), ['Linked', 'Not linked']);
  assert.ok(report.arrows.length >= 2 && report.arrows.every((a) => a === 'true'));
  assert.equal(report.svgs, 0);
  assert.equal(await page.getAttribute('#add-project', 'aria-label'), 'Add a project');
  await close();
});
