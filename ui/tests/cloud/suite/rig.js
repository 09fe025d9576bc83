// What every emulator test needs: the page served with the policy, a browser,
// fresh users with one-time codes, the backend's record of trigger calls, and
// website documents written where the page's query reads them.
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import crypto from "node:crypto";
import { chromium } from "playwright-core";

const stateDir = process.env.QUENBY_CLOUD_STATE;
const distDir = process.env.QUENBY_CLOUD_DIST;
export const firestoreKind = process.env.QUENBY_CLOUD_FIRESTORE ?? "double";
const firestoreUrl = "http://127.0.0.1:8080/v1/projects/demo-quenby/databases/(default)/documents";
const bridgeDouble = fs.readFileSync(new URL("../harness/bridge-double.js", import.meta.url), "utf8");

// The page's policy as the shell serves it; the emulators sit on its loopback sources.
const setting = (name) => process.env[`VITE_QUENBY_${name}`];
const policy = [
  "default-src 'self'",
  ["connect-src 'self'", `https://*.${setting("CLOUD_API_DOMAIN")}`, `https://*.${setting("CLOUD_RTDB_DOMAIN")}`,
    `https://*.${setting("CLOUD_FUNCTIONS_DOMAIN")}`, `https://${setting("IDENTITY_TOOLKIT_HOST")}`,
    `https://${setting("SECURE_TOKEN_HOST")}`, `https://${setting("FIRESTORE_HOST")}`,
    `https://${setting("CLOUD_GENERAL_API_HOST")}`, `https://${setting("FIREBASE_AUTH_DOMAIN")}`,
    `https://${new URL(setting("WEB_APP_URL")).host}`, "http://127.0.0.1:*", "http://localhost:*"].join(" "),
  "script-src 'self'",
  `style-src 'self' 'unsafe-inline' https://${setting("FONT_STYLE_HOST")}`,
  "img-src 'self' data: https:",
  `font-src 'self' data: https://${setting("FONT_FILE_HOST")}`,
].join("; ");

const types = { ".html": "text/html; charset=utf-8", ".js": "text/javascript", ".css": "text/css", ".png": "image/png" };

export function servePage() {
  const server = http.createServer((request, response) => {
    const urlPath = new URL(request.url, "http://127.0.0.1").pathname;
    if (urlPath === "/favicon.ico") {
      response.writeHead(204).end();
      return;
    }
    const file = path.join(distDir, path.normalize(urlPath === "/" ? "/index.html" : urlPath));
    if (!file.startsWith(distDir) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { "Content-Type": types[path.extname(file)] ?? "application/octet-stream", "Content-Security-Policy": policy });
    response.end(fs.readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

export async function startRig() {
  const server = await servePage();
  const browser = await chromium.launch({
    executablePath: process.env.QUENBY_CHROMIUM ?? "/usr/lib/chromium/chromium",
    args: process.getuid?.() === 0 ? ["--no-sandbox"] : [],
  });
  const origin = `http://127.0.0.1:${server.address().port}`;
  return {
    browser,
    origin,
    async stop() {
      await browser.close();
      await new Promise((resolve) => server.close(resolve));
    },
  };
}

// A fresh page in a fresh profile. Options: localProjects, startUrls (deep links
// the program was started with).
export async function openPage(rig, { localProjects = [], startUrls = null } = {}) {
  const context = await rig.browser.newContext();
  await context.addInitScript(bridgeDouble);
  await context.addInitScript(
    ({ localProjects, startUrls }) => Object.assign(window.__BRIDGE_DOUBLE__, { localProjects, startUrls }),
    { localProjects, startUrls },
  );
  const page = await context.newPage();
  page.setDefaultTimeout(10000);
  const problems = [];
  page.on("pageerror", (error) => problems.push(error.message));
  page.on("console", (message) => message.type() === "error" && problems.push(message.text()));
  await page.goto(`${rig.origin}/index.html`);
  return { page, context, problems };
}

let userCount = 0;
export function newUser(prefix = "user") {
  userCount += 1;
  const uid = `${prefix}-${process.pid}-${userCount}`;
  return { uid, displayName: `Ada Lovelace ${userCount}`, email: `${uid}@example.test` };
}

// A one-time code that the test backend exchanges for the user's sign-in token.
export function issueCode(user) {
  const code = crypto.randomBytes(12).toString("hex");
  const codes = path.join(stateDir, "codes");
  fs.mkdirSync(codes, { recursive: true });
  fs.writeFileSync(path.join(codes, `${code}.json`), JSON.stringify(user));
  return code;
}

export function invokeCalls() {
  const file = path.join(stateDir, "invoke-calls.jsonl");
  if (!fs.existsSync(file)) return [];
  return fs.readFileSync(file, "utf8").trim().split("\n").filter(Boolean).map((line) => JSON.parse(line));
}

const firestoreValue = (value) =>
  typeof value === "boolean" ? { booleanValue: value } : { stringValue: String(value) };

// Writes a website document where the page's query reads it: into the emulator
// (as its administrator, past the rules) or into the page's projects double.
export async function writeProject(page, id, fields) {
  if (firestoreKind === "emulator") {
    const body = { fields: Object.fromEntries(Object.entries(fields).map(([k, v]) => [k, firestoreValue(v)])) };
    const response = await fetch(`${firestoreUrl}/projects/${encodeURIComponent(id)}`, {
      method: "PATCH",
      headers: { Authorization: "Bearer owner", "Content-Type": "application/json" },
      body: JSON.stringify(body),
    });
    if (!response.ok) throw new Error(`writing ${id}: ${response.status} ${await response.text()}`);
    return;
  }
  await page.evaluate(({ id, fields }) => window.__PROJECTS_DOUBLE__.write({ id, fields }), { id, fields });
}

export const bridgeCalls = (page) => page.evaluate(() => window.__BRIDGE_DOUBLE__.calls);
export const emit = (page, event, payload) =>
  page.evaluate(({ event, payload }) => window.__BRIDGE_DOUBLE__.emit(event, payload), { event, payload });

export async function signInWithCode(page, user) {
  await page.fill("#auth-code", issueCode(user));
  await page.click("#redeem");
  await page.locator("#signout").waitFor();
}
