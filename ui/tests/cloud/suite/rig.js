// What every emulator test needs: the built page served with the policy, Debian's
// Chromium, the page's bridge double, fresh users with one-time codes, the
// backend's record of trigger calls, and website documents written where the
// page's query reads them.
import fs from 'node:fs';
import path from 'node:path';
import crypto from 'node:crypto';
import { chromium } from 'playwright-core';
import { browserOptions } from '../../browser/chromium.js';
import { startServer } from '../../browser/server.js';
import { installBridge } from '../../browser/bridge-double.js';
import * as fx from '../../fixtures.js';

const stateDir = process.env.QUENBY_CLOUD_STATE;
export const firestoreKind = process.env.QUENBY_CLOUD_FIRESTORE ?? 'double';
const firestoreUrl = 'http://127.0.0.1:8080/v1/projects/demo-quenby/databases/(default)/documents';
export const callbackUrl = 'http://127.0.0.1:47001/callback';

// The program's policy, as CTest hands it to the page's own browser tests, else
// as cmake/settings.cmake composes it by default.
function policy() {
  const file = process.env.QUENBY_CONTENT_SECURITY_POLICY_FILE;
  const line = file ? fs.readFileSync(file, 'utf8') : process.env.VITE_QUENBY_CONTENT_SECURITY_POLICY;
  if (!line) throw new Error('No content security policy: run the suite through ui/tests/cloud/run.');
  return line.trim();
}

export async function startRig() {
  const server = await startServer(process.env.QUENBY_CLOUD_DIST, policy());
  const browser = await chromium.launch(browserOptions());
  return {
    browser,
    server,
    async stop() {
      await browser.close();
      await server.close();
    },
  };
}

// This machine as the bridge double answers for it: no projects unless given,
// the loopback callback of a sign-in, and the deep links of the launch.
function scenario({ localProjects = [], startUrls = null }) {
  return {
    answers: fx.answers({
      list_projects: localProjects,
      project_statuses: [],
      sync_indicators: [],
      project_history: [],
      project_conflicts: [],
      begin_desktop_auth: callbackUrl,
      'deep-link:get_current': startUrls,
    }),
  };
}

// A fresh page in a fresh profile. Options: localProjects, startUrls.
export async function openPage(rig, options = {}) {
  const context = await rig.browser.newContext({ viewport: { width: 720, height: 820 } });
  await context.addInitScript(installBridge, scenario(options));
  const page = await context.newPage();
  // A function's first call starts its worker, which takes seconds on a busy machine.
  page.setDefaultTimeout(20000);
  const problems = [];
  page.on('pageerror', (error) => problems.push(error.message));
  await page.goto(`${rig.server.url}/index.html`);
  await page.waitForSelector('.window');
  return { page, context, problems };
}

let userCount = 0;
export function newUser(prefix = 'user') {
  userCount += 1;
  const uid = `${prefix}-${process.pid}-${userCount}`;
  return { uid, displayName: `Ada Lovelace ${userCount}`, email: `${uid}@example.test` };
}

// A one-time code that the test backend exchanges for the user's sign-in token.
export function issueCode(user) {
  const code = crypto.randomBytes(12).toString('hex');
  const codes = path.join(stateDir, 'codes');
  fs.mkdirSync(codes, { recursive: true });
  fs.writeFileSync(path.join(codes, `${code}.json`), JSON.stringify(user));
  return code;
}

export function invokeCalls() {
  const file = path.join(stateDir, 'invoke-calls.jsonl');
  if (!fs.existsSync(file)) return [];
  return fs.readFileSync(file, 'utf8').trim().split("\n").filter(Boolean).map((line) => JSON.parse(line));
}

const firestoreValue = (value) =>
  typeof value === 'boolean' ? { booleanValue: value } : { stringValue: String(value) };

// Writes a website document where the page's query reads it: into the emulator
// (as its administrator, past the rules) or into the page's projects double.
export async function writeProject(page, id, fields) {
  if (firestoreKind === 'emulator') {
    const body = { fields: Object.fromEntries(Object.entries(fields).map(([k, v]) => [k, firestoreValue(v)])) };
    const response = await fetch(`${firestoreUrl}/projects/${encodeURIComponent(id)}`, {
      method: 'PATCH',
      headers: { Authorization: 'Bearer owner', 'Content-Type': 'application/json' },
      body: JSON.stringify(body),
    });
    if (!response.ok) throw new Error(`writing ${id}: ${response.status} ${await response.text()}`);
    return;
  }
  await page.evaluate(({ id, fields }) => window.__PROJECTS_DOUBLE__.write({ id, fields }), { id, fields });
}

// The bridge double's record: [{key, args}], key a command or "group:name".
export const bridgeCalls = (page) => page.evaluate(() => window.__bridgeCalls);
export const callsTo = async (page, key) => (await bridgeCalls(page)).filter((c) => c.key === key);
export const emit = (page, event, payload) =>
  page.evaluate(({ event, payload }) => window.__emit(event, payload), { event, payload });

// What the user reads: the error and message lines, and the signed-in name.
export const errorLine = (page) => page.locator('p.err[role="alert"]');
export const messageLine = (page) => page.locator('p.ok[role="status"]');
export const signedInName = (page) => page.locator('.who-name');

export async function signInWithCode(page, user) {
  await page.fill('#auth-code', issueCode(user));
  await page.click('#redeem');
  await signedInName(page).filter({ hasText: user.displayName }).waitFor();
}
