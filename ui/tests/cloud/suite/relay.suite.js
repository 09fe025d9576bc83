import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { emit, errorLine, invokeCalls, messageLine, newUser, openPage, signInWithCode, startRig } from './rig.js';

let rig;
before(async () => { rig = await startRig(); });
after(() => rig.stop());

const callsOf = (user) => invokeCalls().filter((c) => c.uid === user.uid).map((c) => c.data);

async function signedInPage() {
  const user = newUser();
  const { page } = await openPage(rig);
  await signInWithCode(page, user);
  return { page, user };
}

test('fired entries go out one by one; a refused one shows its failure and the next still runs', async () => {
  const { page, user } = await signedInPage();
  const listsBefore = await page.evaluate(() => window.__bridgeCalls.filter((c) => c.key === 'list_projects').length);
  await emit(page, 'triggers_fired', {
    localProjectId: 'local-9',
    cloudProjectId: 'cloud-9',
    commit: 'abc1234',
    folder: '/tmp/ignored',
    fired: [
      { path: 'docs/a.md', fire: 'refuse-first', changed: ['title'] },
      { path: 'docs/b.md', fire: 'second' },
    ],
  });
  await messageLine(page).filter({ hasText: 'Cloud invoke ok: second' }).waitFor();
  assert.match(await errorLine(page).textContent(), /^Trigger refuse-first was refused\./);
  assert.deepEqual(callsOf(user), [
    { projectId: 'cloud-9', filePath: 'docs/a.md', fire: 'refuse-first', commit: 'abc1234', changed: ['title'] },
    { projectId: 'cloud-9', filePath: 'docs/b.md', fire: 'second', commit: 'abc1234', changed: [] },
  ]);
  await page.waitForFunction(
    (before) => window.__bridgeCalls.filter((c) => c.key === 'list_projects').length > before,
    listsBefore,
  );
});

test('without a cloud id the local id is sent; an empty list sends nothing and still reloads', async () => {
  const { page, user } = await signedInPage();
  await emit(page, 'triggers_fired', { localProjectId: 'local-7', cloudProjectId: '', commit: 'c0ffee', fired: [{ path: 'x.md', fire: 'notify', changed: [] }] });
  await messageLine(page).filter({ hasText: 'Cloud invoke ok: notify' }).waitFor();
  assert.deepEqual(callsOf(user).map((c) => c.projectId), ['local-7']);

  await page.evaluate(() => { window.__bridgeCalls.length = 0; });
  await emit(page, 'triggers_fired', { localProjectId: 'local-7', cloudProjectId: 'cloud-7', commit: 'c0ffee', fired: [] });
  await page.waitForFunction(() => window.__bridgeCalls.some((c) => c.key === 'list_projects'));
  assert.equal(callsOf(user).length, 1);
});

test('signed out, or without any project id, the relay says so and sends nothing', async () => {
  const cases = [
    { signedIn: false, ids: { localProjectId: 'local-1', cloudProjectId: 'cloud-1' }, text: 'Trigger matched locally but you are signed out — cloud invoke skipped.' },
    { signedIn: true, ids: { localProjectId: '', cloudProjectId: '' }, text: 'Trigger matched but this folder is not linked to a cloud project.' },
  ];
  for (const { signedIn, ids, text } of cases) {
    const user = newUser();
    const { page } = await openPage(rig);
    if (signedIn) await signInWithCode(page, user);
    else await page.locator('#auth-code').waitFor();
    const before = invokeCalls().length;
    await emit(page, 'triggers_fired', { ...ids, commit: 'c1', fired: [{ path: 'a.md', fire: 'never' }] });
    await errorLine(page).filter({ hasText: text }).waitFor();
    assert.equal(invokeCalls().length, before, text);
  }
});
