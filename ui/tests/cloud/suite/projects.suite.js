import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  callsTo, errorLine, firestoreKind, messageLine, newUser, openPage, signInWithCode, startRig, writeProject,
} from './rig.js';

let rig;
before(async () => {
  rig = await startRig();
  console.log(`website projects come from the ${firestoreKind === "emulator" ? "Firestore emulator" : "projects double"}`);
});
after(() => rig.stop());

const addRows = (page) => page.locator('[data-install]');
const countOf = (page, selector) => page.locator(selector).count();

test("documents of the user appear live, sorted and escaped; another owner's never do; Add installs", async () => {
  const user = newUser();
  const { page } = await openPage(rig);
  await signInWithCode(page, user);
  await page.click('#add-project');
  await page.getByText('Every website project is already on this computer.').waitFor();

  await writeProject(page, `${user.uid}-b`, { ownerUid: user.uid, name: 'zeta <b>&</b>', githubRepo: 'owner/zeta', scope: 'team' });
  await writeProject(page, `${user.uid}-a`, { ownerUid: user.uid, name: 'Alpha', backend: 'hosted' });
  await writeProject(page, `${user.uid}-other`, { ownerUid: `${user.uid}-someone-else`, name: 'Not yours' });
  await page.waitForFunction(() => document.querySelectorAll('[data-install]').length === 2);
  assert.deepEqual(await addRows(page).locator('.row-name > b').allTextContents(), ['Alpha', 'zeta <b>&</b>']);
  assert.equal(await countOf(page, '[data-install] b b'), 0);
  assert.equal(await page.getByText('Not yours').count(), 0);

  await addRows(page).filter({ hasText: 'zeta' }).click();
  const installs = await callsTo(page, 'install_project');
  assert.deepEqual(installs.map((c) => c.args), [
    { id: `${user.uid}-b`, name: 'zeta <b>&</b>', githubRepo: 'owner/zeta', team: true },
  ]);
  await messageLine(page).filter({ hasText: 'zeta <b>&</b> is on this computer.' }).waitFor();
});

test('a query error shows its message and ends the loading text', async () => {
  const user = newUser('denied');
  const { page } = await openPage(rig);
  // The emulator judges a query by the documents it finds, so the refused user owns one.
  await writeProject(page, `${user.uid}-p`, { ownerUid: user.uid, name: 'Refused' });
  await signInWithCode(page, user);
  // The emulator words a refusal by its rules ("false for 'list'"), the service "Missing or insufficient permissions."
  await errorLine(page).filter({ hasText: /false for 'list'|insufficient permissions/ }).waitFor();
  await page.click('#add-project');
  await page.getByText('Every website project is already on this computer.').waitFor();
  assert.equal(await page.getByText('Loading projects…').count(), 0);
});

test('sign-out clears the website list and the selection, and local data still refreshes', async () => {
  const user = newUser();
  const local = { id: 'local-1', name: 'Notes', folder: '/tmp/notes', github_repo: 'owner/notes', team: false, cloud_project_id: '' };
  const { page } = await openPage(rig, { localProjects: [local] });
  await writeProject(page, `${user.uid}-w`, { ownerUid: user.uid, name: 'Website only' });
  await signInWithCode(page, user);
  // The first snapshot chooses the first local project.
  await page.locator('.project-row.active[data-select="local-1"]').waitFor();
  await page.click('#add-project');
  await addRows(page).filter({ hasText: 'Website only' }).waitFor();

  await page.evaluate(() => { window.__bridgeCalls.length = 0; });
  await page.click('#signout');
  await page.locator('#auth-code').waitFor();
  await page.waitForFunction(() => window.__bridgeCalls.some((c) => c.key === 'project_history'));
  assert.deepEqual((await callsTo(page, 'project_history')).map((c) => c.args), [{ id: null }]);
  assert.equal((await callsTo(page, 'list_projects')).length, 1);
  assert.equal((await callsTo(page, 'project_conflicts')).length, 0);

  // The rail is still in its adding mode: the new user's (empty) list shows there.
  await signInWithCode(page, newUser());
  await page.getByText('Every website project is already on this computer.').waitFor();
  assert.equal(await page.getByText('Website only').count(), 0);
  await page.click('#add-project');
  await page.locator('.project-row.active[data-select="local-1"]').waitFor();
});
