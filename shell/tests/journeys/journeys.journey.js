// A user's journeys through the real tray program: its panel's page driven over
// the DevTools protocol with real clicks and typing, real git against local
// remotes, and the cloud emulators behind the page. The journeys build on each
// other (signed in, then a project, then its conflict...), so they share one
// desktop and run in order.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { Desktop, Program, journey, until } from './rig.js';
import { invokeCalls, issueCode, newUser, writeProject } from '../../../ui/tests/cloud/suite/rig.js';

const desktop = new Desktop();
let program = null;
const current = () => program;
const user = newUser('journey');
const projectId = `${user.uid}-site`;
const projectName = 'Field notes';
let remote;
const folder = () => desktop.path('home', 'Field notes');
let page;

before(async () => {
  await desktop.start();
  remote = desktop.makeRemote('owner/field-notes', {
    'notes.md': '# Field notes\n\nFirst line.\n',
    'journal.md': '# Journal\n',
  });
});

after(async () => {
  await program?.stop();
  await desktop.stop();
});

const text = (selector) => page.locator(selector).innerText();
const projectRow = () => page.locator('.project-row[data-select]').filter({ hasText: projectName });

async function pressToolbarSync() {
  await program.showPanel();
  await page.locator('#toolbar-sync:not([disabled])').click();
}

test('1. first launch: the sign-in card, a pasted code signs in, no projects yet', async () => {
  await journey('journey-1-first-launch', current, async () => {
    assert.equal(fs.existsSync(desktop.configPath()), false);
    program = new Program(desktop);
    page = await program.start();
    await program.waitForPanel(true);
    await page.locator('#auth-code').waitFor();
    assert.match(await text('.gate-card h1'), /Sign in/);

    await page.locator('#auth-code').click();
    await page.keyboard.type(issueCode(user), { delay: 5 });
    await page.locator('#redeem').click();
    await page.locator('.who-name').filter({ hasText: user.displayName }).waitFor();
    await page.getByText('No projects on this Mac.').waitFor();
    assert.deepEqual(program.problems, []);
  });
});

test('2. add a website project, link an empty folder (a clone), edit, Sync: the remote has it', async () => {
  await journey('journey-2-link-and-sync', current, async () => {
    await writeProject(page, projectId, { ownerUid: user.uid, name: projectName, githubRepo: 'owner/field-notes' });
    await program.showPanel();
    await page.locator('#add-project').click();
    await page.locator(`[data-install="${projectId}"]`).click();
    await page.getByText(`${projectName} is on this Mac.`).waitFor();
    await until('the rail back on this Mac', async () => {
      if ((await page.locator('.nav-section').innerText()).includes('ADD') ||
          (await page.locator('#add-project.on').count()) > 0) {
        await page.locator('#add-project').click();
      }
      return (await page.locator('#add-project.on').count()) === 0;
    });
    await projectRow().click();

    fs.mkdirSync(folder());
    // The dialog is modal: the click's input event is acknowledged only once it closes.
    const clicked = page.locator('#link').click();
    await program.answerFolderDialog(folder());
    await clicked;
    // The detail tag shows the link's own detail when it has one (a clone names
    // the repository and commit), else "Local folder linked".
    await projectRow().locator('[aria-label="Linked"]').waitFor();
    await page.locator('.overview > .tag').filter({ hasText: /^(Local folder linked|Cloned owner\/field-notes)/ }).waitFor();
    assert.equal(fs.readFileSync(path.join(folder(), 'notes.md'), 'utf8'), '# Field notes\n\nFirst line.\n');
    assert.equal(desktop.config().projects[0].folder, folder());

    fs.appendFileSync(path.join(folder(), 'notes.md'), 'Seen a heron today.\n');
    // The watcher marks the pending change before any commit (the debounce is 30 s).
    await page.locator('#toolbar-sync .sync-mark.up').waitFor();
    await pressToolbarSync();
    await until('the commit on the remote', () => desktop.remoteFile(remote, 'notes.md').includes('heron'));
    const subject = desktop.remoteSubjects(remote)[0];

    await page.locator('[data-tab="history"]').click();
    await page.locator('article.history').filter({ hasText: subject }).first().waitFor();
    await until('the marks to clear', async () => (await page.locator('#toolbar-sync .sync-mark').count()) === 0);
    assert.equal(desktop.git(folder(), 'status', '--porcelain'), '');
  });
});

test('3. a teammate\'s conflicting push: Conflicts shows both sides, keeping mine ends the rebase', async () => {
  await journey('journey-3-conflict', current, async () => {
    const teammate = desktop.path('teammate');
    desktop.git(desktop.root, 'clone', '-q', remote, teammate);
    const base = fs.readFileSync(path.join(teammate, 'notes.md'), 'utf8');
    fs.writeFileSync(path.join(teammate, 'notes.md'), base.replace('First line.', 'First line, as the team has it.'));
    fs.writeFileSync(path.join(teammate, 'team.md'), 'The team\'s own page.\n');
    desktop.git(teammate, 'commit', '-qam', 'Team wording');
    desktop.git(teammate, 'add', '-A');
    desktop.git(teammate, 'commit', '-qm', 'Team page');
    desktop.git(teammate, 'push', '-q', 'origin', 'HEAD:main');

    // My edit, committed by hand in a terminal and not pushed yet; beside it an
    // uncommitted edit and a new file, which the pull must keep.
    const mine = fs.readFileSync(path.join(folder(), 'notes.md'), 'utf8').replace('First line.', 'First line, as I have it.');
    fs.writeFileSync(path.join(folder(), 'notes.md'), mine);
    desktop.git(folder(), 'commit', '-qam', 'My wording');
    fs.appendFileSync(path.join(folder(), 'journal.md'), 'Uncommitted thought.\n');
    fs.writeFileSync(path.join(folder(), 'mine-only.md'), 'Only on my machine.\n');

    await page.locator('[data-tab="overview"]').click();
    await pressToolbarSync();
    await page.locator('[data-tab="conflicts"]').filter({ hasText: 'Conflicts (1)' }).waitFor();
    await page.locator('[data-tab="conflicts"]').click();
    const cards = page.locator('.version-card');
    await cards.nth(1).waitFor();
    assert.match(await cards.nth(0).locator('pre').innerText(), /as I have it/);
    assert.match(await cards.nth(1).locator('pre').innerText(), /as the team has it/);

    await cards.nth(0).locator('[data-resolve="mine"]').click();
    await page.getByText('No merge conflicts in this folder.').waitFor();
    const gitDir = path.join(folder(), '.git');
    await until('the rebase to end', () =>
      !fs.existsSync(path.join(gitDir, 'rebase-merge')) && !fs.existsSync(path.join(gitDir, 'rebase-apply')));

    // Sync sends the finished rebase and commits the edits that were not committed yet.
    await pressToolbarSync();
    const onRemote = (name, pattern) => until(`${name} on the remote`, () => pattern.test(desktop.remoteFile(remote, name)));
    await onRemote('notes.md', /as I have it/);
    await onRemote('journal.md', /Uncommitted thought\./);
    await onRemote('mine-only.md', /^Only on my machine\.\n$/);
    assert.match(desktop.remoteFile(remote, 'notes.md'), /heron/);
    assert.doesNotMatch(desktop.remoteFile(remote, 'notes.md'), /as the team has it|<<<<<<<|>>>>>>>/);
    assert.equal(desktop.remoteFile(remote, 'team.md'), 'The team\'s own page.\n');
    for (const [name, pattern] of [['team.md', /own page/], ['mine-only.md', /Only on my machine/],
      ['journal.md', /Uncommitted thought/], ['notes.md', /as I have it/]]) {
      assert.match(fs.readFileSync(path.join(folder(), name), 'utf8'), pattern, name);
    }
    assert.equal(desktop.git(folder(), 'stash', 'list'), '', 'the autostash was applied, not left behind');
  });
});

test('5. tray: clicks show and hide, Preferences opens the settings, Quit ends 0, a restart keeps the projects', async () => {
  await journey('journey-5-tray', current, async () => {
    if (program.panel()) {
      await program.clickIconLater();
      await program.waitForPanel(false);
    }
    await program.clickIconLater();
    await program.waitForPanel(true);
    await new Promise((resolve) => setTimeout(resolve, 300));
    const icon = program.icon();
    const panel = program.panel();
    // Beside the icon: the bar is along the top edge, the icon at its right end.
    assert.ok(panel.y >= icon.y + icon.height - 1 && panel.y < icon.y + icon.height + 40, JSON.stringify({ icon, panel }));
    assert.ok(panel.x + panel.width >= icon.x, JSON.stringify({ icon, panel }));
    await program.clickIconLater();
    await program.waitForPanel(false);

    await program.chooseMenuItem(4);
    await program.waitForPanel(true);
    await page.locator('h2').filter({ hasText: 'This machine' }).waitFor();

    assert.equal(await program.quit(), 0, program.log());
    await program.browser.close().catch(() => {});
    program = new Program(desktop);
    page = await program.start();
    await program.showPanel();
    await projectRow().waitFor();
    await page.locator('.who-name').filter({ hasText: user.displayName }).waitFor();
  });
});
