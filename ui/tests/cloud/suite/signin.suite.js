import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { bridgeCalls, emit, issueCode, newUser, openPage, startRig } from "./rig.js";

let rig;
before(async () => { rig = await startRig(); });
after(() => rig.stop());

const okLine = (page) => page.locator(".ok");
const errLine = (page) => page.locator(".err");
const whoText = (page) => page.locator(".who-text");

test("a pasted code signs in, tells the backend the author, and a reload starts signed in", async () => {
  const { page, problems } = await openPage(rig);
  const user = newUser();
  await page.locator("#redeem").waitFor();
  await page.fill("#auth-code", `  ${issueCode(user)}  `);
  await page.click("#redeem");
  await assert.doesNotReject(okLine(page).filter({ hasText: /^Signed in$/ }).waitFor());
  assert.equal(await whoText(page).textContent(), user.displayName);
  const authors = (await bridgeCalls(page)).filter((c) => c.command === "set_commit_author");
  assert.deepEqual(authors.at(-1).args, { name: user.displayName, email: user.email });

  await page.reload();
  await whoText(page).waitFor();
  assert.equal(await whoText(page).textContent(), user.displayName);
  assert.equal(await page.locator("#auth-code").count(), 0);
  assert.deepEqual(problems, []);
});

test("an empty code is refused on the page, a used one by the backend, and the typed code stays", async () => {
  const { page } = await openPage(rig);
  await page.locator("#redeem").waitFor();
  await page.click("#redeem");
  assert.equal(await errLine(page).textContent(), "Paste the desktop auth code first.");

  const code = issueCode(newUser());
  const other = await openPage(rig);
  await other.page.fill("#auth-code", code);
  await other.page.click("#redeem");
  await other.page.locator("#signout").waitFor();
  await page.fill("#auth-code", code);
  await page.click("#redeem");
  // The web client puts the HTTP status behind the function's own text.
  await errLine(page).filter({ hasText: "This desktop auth code is invalid or was already used." }).waitFor();
  assert.equal(await page.inputValue("#auth-code"), code);
  assert.equal(await okLine(page).count(), 0);
});

test("browser sign-in opens the sign-in page with the loopback callback, and the callback's code signs in", async () => {
  const { page } = await openPage(rig);
  await page.click("#signin");
  await okLine(page).filter({ hasText: "Finish signing in on the website." }).waitFor();
  const opened = (await bridgeCalls(page)).filter((c) => c.group === "opener");
  assert.equal(opened.length, 1);
  const url = new URL(opened[0].args.url);
  assert.equal(url.pathname, "/desktop-auth/");
  const callback = await page.evaluate(() => window.__BRIDGE_DOUBLE__.callbackUrl);
  assert.equal(url.searchParams.get("callback"), callback);
  assert.ok(opened[0].args.url.includes(`callback=${encodeURIComponent(callback)}`));
  assert.equal(await page.locator("#signin").isDisabled(), false);

  const user = newUser();
  await emit(page, "desktop-auth-code", issueCode(user));
  await whoText(page).filter({ hasText: user.displayName }).waitFor();
});

test("deep links: another scheme, no code and a bad URL change nothing; a code signs in, also over a signed-in user", async () => {
  const first = newUser();
  const { page } = await openPage(rig, {
    startUrls: ["https://app.example.test/?code=" + issueCode(first), "quenbydocs://auth?state=1", "not a url"],
  });
  await errLine(page).waitFor();
  assert.match(await errLine(page).textContent(), /invalid url/i);
  assert.equal(await page.locator("#signout").count(), 0);

  await emit(page, "deep-link://new-url", [`quenbydocs://auth?code=${issueCode(first)}`]);
  await whoText(page).filter({ hasText: first.displayName }).waitFor();

  const second = newUser();
  await emit(page, "deep-link://new-url", [`quenbydocs://auth?code=${issueCode(second)}`]);
  await whoText(page).filter({ hasText: second.displayName }).waitFor();
});

test("a deep link the program was started with signs in", async () => {
  const user = newUser();
  const { page } = await openPage(rig, { startUrls: [`quenbydocs://auth?code=${issueCode(user)}`] });
  await whoText(page).filter({ hasText: user.displayName }).waitFor();
});
