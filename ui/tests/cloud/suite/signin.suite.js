import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  bridgeCalls, callbackUrl, callsTo, emit, errorLine, issueCode, messageLine, newUser, openPage, signedInName, startRig,
} from './rig.js';

let rig;
before(async () => { rig = await startRig(); });
after(() => rig.stop());

async function redeem(page, code) {
  await page.fill('#auth-code', code);
  await page.click('#redeem');
}

test('a pasted code signs in, tells the backend the author, and a reload starts signed in', async () => {
  const { page, problems } = await openPage(rig);
  const user = newUser();
  await redeem(page, `  ${issueCode(user)}  `);
  await messageLine(page).filter({ hasText: /^Signed in$/ }).waitFor();
  assert.equal(await signedInName(page).textContent(), user.displayName);
  const authors = await callsTo(page, 'set_commit_author');
  assert.deepEqual(authors.at(-1).args, { name: user.displayName, email: user.email });

  await page.reload();
  await signedInName(page).filter({ hasText: user.displayName }).waitFor();
  assert.equal(await page.locator('#auth-code').count(), 0);
  assert.deepEqual(problems, []);
});

test('an empty code is refused on the page, a used one by the backend, and the typed code stays', async () => {
  const { page } = await openPage(rig);
  await page.click('#redeem');
  assert.equal(await errorLine(page).textContent(), 'Paste the desktop auth code first.');

  const code = issueCode(newUser());
  const other = await openPage(rig);
  await redeem(other.page, code);
  await signedInName(other.page).waitFor();
  await redeem(page, code);
  // The web client puts the HTTP status behind the function's own text.
  await errorLine(page).filter({ hasText: 'This desktop auth code is invalid or was already used.' }).waitFor();
  assert.equal(await page.inputValue('#auth-code'), code);
  assert.equal(await messageLine(page).count(), 0);
  assert.equal(await page.locator('#redeem').isDisabled(), false);
});

test("browser sign-in opens the sign-in page with the loopback callback, and the callback's code signs in", async () => {
  const { page } = await openPage(rig);
  await page.click('#signin');
  await messageLine(page).filter({ hasText: 'Finish signing in on the website. This window will update automatically.' }).waitFor();
  const opened = await callsTo(page, 'opener:open_url');
  assert.equal(opened.length, 1);
  const url = new URL(opened[0].args.url);
  assert.equal(url.pathname, '/desktop-auth/');
  assert.equal(url.searchParams.get('callback'), callbackUrl);
  assert.ok(opened[0].args.url.includes(`callback=${encodeURIComponent(callbackUrl)}`));
  assert.equal(await page.locator('#signin').isDisabled(), false);

  const user = newUser();
  await emit(page, 'desktop-auth-code', issueCode(user));
  await signedInName(page).filter({ hasText: user.displayName }).waitFor();
});

test('deep links: another scheme, no code and a bad URL change nothing; a code signs in, also over a signed-in user', async () => {
  const first = newUser();
  const { page } = await openPage(rig, {
    startUrls: [`https://app.example.test/?code=${issueCode(first)}`, 'quenbydocs://auth?state=1', 'not a url'],
  });
  await errorLine(page).filter({ hasText: /invalid url/i }).waitFor();
  assert.equal(await page.locator('#signout').count(), 0);

  await emit(page, 'deep-link://new-url', [`quenbydocs://auth?code=${issueCode(first)}`]);
  await signedInName(page).filter({ hasText: first.displayName }).waitFor();

  const second = newUser();
  await emit(page, 'deep-link://new-url', [`quenbydocs://auth?code=${issueCode(second)}`]);
  await signedInName(page).filter({ hasText: second.displayName }).waitFor();
});

test('a deep link the program was started with signs in, after the listeners and before new links are heard', async () => {
  const user = newUser();
  const { page } = await openPage(rig, { startUrls: [`quenbydocs://auth?code=${issueCode(user)}`] });
  await signedInName(page).filter({ hasText: user.displayName }).waitFor();
  const start = (await bridgeCalls(page))
    .filter((c) => c.key === 'event:listen' || c.key === 'deep-link:get_current')
    .map((c) => c.args.event ?? c.key);
  assert.deepEqual(start, [
    'open-settings', 'status', 'history', 'triggers_fired', 'desktop-auth-code',
    'deep-link:get_current', 'deep-link://new-url',
  ]);
});
