// A user's journeys through the real tray program: its panel's page driven over
// the DevTools protocol with real clicks and typing, real git against local
// remotes, and the cloud emulators behind the page. The journeys build on each
// other (signed in, then a project, then its conflict...), so they share one
// desktop and run in order.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { Desktop, Program, isIcon, journey, outputDir, programWindows, until } from './rig.js';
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
  console.log(`screenshots and logs of the journeys: ${outputDir}`);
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
    await page.getByText('No projects on this computer.').waitFor();
    assert.deepEqual(program.problems, []);
  });
});

test('2. add a website project, link an empty folder (a clone), edit, Sync: the remote has it', async () => {
  await journey('journey-2-link-and-sync', current, async () => {
    await writeProject(page, projectId, { ownerUid: user.uid, name: projectName, githubRepo: 'owner/field-notes' });
    await program.showPanel();
    await page.locator('#add-project').click();
    await page.locator(`[data-install="${projectId}"]`).click();
    await page.getByText(`${projectName} is on this computer.`).waitFor();
    await until('the rail back on this computer', async () => {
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
    // The engine also keeps the pull's autostash in the stash list while the rebase is stopped: a copy, not a loss.
  });
});

test('3b. an uncommitted edit that meets a teammate\'s push is kept, and keeping it sends it', async () => {
  await journey('journey-3b-pending-edit-conflict', current, async () => {
    const teammate = desktop.path('teammate');
    desktop.git(teammate, 'pull', '-q', '--rebase');
    fs.appendFileSync(path.join(teammate, 'journal.md'), 'The team was here.\n');
    desktop.git(teammate, 'commit', '-qam', 'Team journal');
    desktop.git(teammate, 'push', '-q', 'origin', 'HEAD:main');
    fs.appendFileSync(path.join(folder(), 'journal.md'), 'I was here, not committed yet.\n');

    await page.locator('[data-tab="overview"]').click();
    await pressToolbarSync();
    await page.locator('[data-tab="conflicts"]').filter({ hasText: 'Conflicts (1)' }).waitFor();
    // The pull set the edit aside: it is in the stash list whatever is chosen next.
    assert.match(desktop.git(folder(), 'stash', 'show', '-p', 'stash@{0}'), /I was here, not committed yet\./);
    await page.locator('[data-tab="conflicts"]').click();
    // "My version" is the user's edit as the stash list holds it; "Their version" is HEAD, the teammate's.
    const cards = page.locator('.version-card');
    await cards.nth(1).waitFor();
    const [myCard, theirCard] = [cards.nth(0), cards.nth(1)];
    assert.match(await myCard.locator('header b').innerText(), /My version/);
    assert.match(await myCard.locator('pre').innerText(), /I was here, not committed yet\./);
    assert.doesNotMatch(await myCard.locator('pre').innerText(), /The team was here\./);
    assert.equal(await myCard.locator('header .tag').innerText(), 'from stash');
    assert.match(await myCard.locator('.tag').nth(1).innerText(),
      new RegExp(`^${desktop.git(folder(), 'rev-parse', '--short', 'stash@{0}').trim()} `));
    assert.match(await theirCard.locator('pre').innerText(), /The team was here\./);
    assert.doesNotMatch(await theirCard.locator('pre').innerText(), /I was here/);
    assert.equal(await theirCard.locator('header .tag').innerText(), 'from main');
    assert.match(await theirCard.locator('.tag').nth(1).innerText(), /Team journal/);
    await page.screenshot({ path: path.join(outputDir, 'journey-3b-cards.png') });

    await myCard.locator('[data-resolve="mine"]').click();
    await page.getByText('No merge conflicts in this folder.').waitFor();
    assert.match(fs.readFileSync(path.join(folder(), 'journal.md'), 'utf8'), /I was here, not committed yet\./);
    await pressToolbarSync();
    await until('the kept edit on the remote', () => desktop.remoteFile(remote, 'journal.md').includes('I was here, not committed yet.'));
    assert.doesNotMatch(desktop.remoteFile(remote, 'journal.md'), /<<<<<<<|>>>>>>>/);
  });
});

test('4. settings: manual sync waits for Sync, then back to auto every 30 s', async () => {
  await journey('journey-4-settings', current, async () => {
    await program.showPanel();
    await page.locator('#settings').click();
    await page.locator('#sync-mode').selectOption('manual');
    await page.locator('#save-prefs').click();
    await until('"manual" in config.json', () => desktop.config().preferences.sync_mode === 'manual');

    const head = desktop.git(folder(), 'rev-parse', 'HEAD');
    fs.appendFileSync(path.join(folder(), 'journal.md'), 'Written in manual mode.\n');
    await new Promise((resolve) => setTimeout(resolve, 2000));
    assert.equal(desktop.git(folder(), 'rev-parse', 'HEAD'), head, 'nothing is committed before Sync');
    assert.match(desktop.git(folder(), 'status', '--porcelain'), /journal\.md/);
    await pressToolbarSync();
    await until('the manual edit on the remote', () => desktop.remoteFile(remote, 'journal.md').includes('manual mode'));

    await page.locator('#settings').click();
    await page.locator('#sync-mode').selectOption('auto');
    await page.locator('#sync-interval').fill('30');
    await page.locator('#save-prefs').click();
    await until('auto every 30 s in config.json', () => {
      const prefs = desktop.config().preferences;
      return prefs.sync_mode === 'auto' && prefs.debounce_ms === 30000;
    });

    // An empty wait is refused and saves nothing; so is a 10 MiB address sent by the page.
    const saved = fs.readFileSync(desktop.configPath(), 'utf8');
    // The last save redraws the form once its refresh is done; a field emptied before is replaced.
    await until('the empty wait refused', async () => {
      await page.locator('#sync-interval').fill('');
      await page.locator('#save-prefs').click();
      return (await page.locator('p.err').filter({ hasText: /^Enter a number of seconds from 30 to 600\.$/ }).count()) > 0;
    });
    assert.equal(await page.locator('p.ok').count(), 0);
    await page.screenshot({ path: path.join(outputDir, 'journey-4-settings.refused.png') });
    const refusal = await page.evaluate(async () => {
      const prefs = await window.__QUENBY__.invoke('get_preferences');
      return window.__QUENBY__.invoke('set_preferences', { preferences: { ...prefs, invoke_url: 'x'.repeat(10 << 20) } })
        .then(() => 'stored', (reason) => String(reason));
    });
    assert.equal(refusal,
      'invalid args `preferences` for command `set_preferences`: invoke_url is longer than 4096 bytes.');
    assert.equal(fs.readFileSync(desktop.configPath(), 'utf8'), saved);
  });
});

const triggerCallsOf = (fire) => invokeCalls().filter((call) => call.data?.fire === fire);

test('7. a commit that fires a trigger reaches invokeTrigger with five fields; signed out nothing is sent', async () => {
  await journey('journey-7-trigger-relay', current, async () => {
    await program.showPanel();
    await page.locator('[data-tab="overview"], [data-select]').first().waitFor();
    await projectRow().click();
    fs.mkdirSync(path.join(folder(), '.quenby'), { recursive: true });
    fs.writeFileSync(path.join(folder(), '.quenby', 'triggers.json'), JSON.stringify([{ id: 'kingfisher', match: 'kingfisher' }]));
    fs.appendFileSync(path.join(folder(), 'notes.md'), 'A kingfisher by the pond.\n');
    await pressToolbarSync();
    const [call] = await until('the trigger call', () => triggerCallsOf('kingfisher').length > 0 && triggerCallsOf('kingfisher'), 40000);
    assert.equal(call.uid, user.uid);
    assert.deepEqual(Object.keys(call.data).sort(), ['changed', 'commit', 'filePath', 'fire', 'projectId']);
    assert.equal(call.data.projectId, projectId);
    assert.equal(call.data.filePath, 'notes.md');
    assert.deepEqual(call.data.changed, [{ change: 'added', value: 'A kingfisher by the pond.' }]);
    const commits = desktop.git(folder(), 'log', '--format=%H').split('\n');
    assert.ok(call.data.commit && commits.some((sha) => sha.startsWith(call.data.commit)), call.data.commit);
    await page.getByText('Cloud invoke ok: kingfisher').waitFor();

    await page.locator('#signout').click();
    await page.locator('#auth-code').waitFor();
    const before = invokeCalls().length;
    fs.appendFileSync(path.join(folder(), 'notes.md'), 'Another kingfisher, at dusk.\n');
    await program.chooseMenuItem(3);  // Sync Now: the toolbar's Sync needs a signed-in user
    await until('the signed-out edit on the remote', () => desktop.remoteFile(remote, 'notes.md').includes('at dusk'));
    await program.showPanel();
    await page.getByText('Trigger matched locally but you are signed out — cloud invoke skipped.').waitFor();
    await new Promise((resolve) => setTimeout(resolve, 1000));
    assert.equal(invokeCalls().length, before, 'signed out, the page sends nothing');
  });
});

function get(url) {
  return new Promise((resolve, reject) => {
    http.get(url, (response) => {
      let body = '';
      response.on('data', (chunk) => { body += chunk; });
      response.on('end', () => resolve({ status: response.statusCode, body }));
    }).on('error', reject);
  });
}

test('6. browser sign-in: the opener gets the sign-in address, the loopback callback signs in', async () => {
  await journey('journey-6-browser-signin', current, async () => {
    // The desktop's web handler is a recorder of the address it is given.
    const record = desktop.path('opened.txt');
    const script = desktop.path('record-open');
    fs.writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${record}'\n`, { mode: 0o755 });
    fs.mkdirSync(desktop.path('data', 'applications'), { recursive: true });
    fs.writeFileSync(desktop.path('data', 'applications', 'web-recorder.desktop'),
      `[Desktop Entry]\nType=Application\nName=Web\nExec=${script} %u\nMimeType=x-scheme-handler/https;\n`);
    desktop.run(['xdg-mime', 'default', 'web-recorder.desktop', 'x-scheme-handler/https']);

    await program.showPanel();
    await page.locator('#signin').click();
    const opened = await until('the opener asked for the sign-in page', () =>
      fs.existsSync(record) && fs.readFileSync(record, 'utf8').trim());
    const address = new URL(opened.split('\n')[0]);
    assert.equal(address.protocol, 'https:');
    const callback = address.searchParams.get('callback');
    assert.match(callback, /^http:\/\/127\.0\.0\.1:\d+\/callback$/);

    await program.clickIconLater();
    await program.waitForPanel(false);
    // The test plays the browser that the website sends back with a code.
    const answer = await get(`${callback}?code=${issueCode(user)}`);
    assert.equal(answer.status, 200);
    await program.waitForPanel(true);
    await page.locator('.who-name').filter({ hasText: user.displayName }).waitFor();
    await projectRow().waitFor();
  });
});

test('6b. a sign-in link opened while the program runs: the running program redeems it, no second program', async () => {
  await journey('journey-6b-link-to-running-program', current, async () => {
    await program.showPanel();
    await page.locator('#signout').click();
    await page.locator('#auth-code').waitFor();
    await program.clickIconLater();
    await program.waitForPanel(false);

    // As the browser hands a link to the desktop: xdg-open starts the registered
    // handler, a second launch of the program, and waits for it to end.
    const { child: opener } = desktop.startChild('opener', ['xdg-open', `quenbydocs://auth?code=${issueCode(user)}`]);
    assert.equal(await Promise.race([opener.exited, new Promise((r) => setTimeout(() => r('still running'), 30000))]), 0,
      fs.readFileSync(desktop.path('opener.log'), 'utf8'));
    await program.waitForPanel(true);
    await page.locator('.who-name').filter({ hasText: user.displayName }).waitFor();
    await projectRow().waitFor();

    assert.equal(program.child.exitCode, null, 'the running program stays');
    const icons = programWindows(desktop).filter(isIcon);
    assert.equal(icons.length, 1, 'one tray icon');
    assert.ok(program.icon(), 'the running program\'s');
    assert.deepEqual(program.problems, []);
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

test('8. a panel Sync against a slow remote: the tray and a quick command are answered while it pulls', async () => {
  await journey('journey-8-slow-remote', current, async () => {
    // The remote answers the sync's fetch only once released. The background fetch
    // (git fetch --prune, the upload-pack's parent) passes, so it cannot race the sync.
    const reached = desktop.path('upload-pack-reached');
    const release = desktop.path('upload-pack-release');
    const heldPack = desktop.path('held-upload-pack');
    fs.writeFileSync(heldPack, '#!/bin/sh\ncase "$(tr \'\\000\' \' \' < /proc/$PPID/cmdline)" in\n*--prune*) ;;\n' +
      `*) touch '${reached}'\n   while [ ! -e '${release}' ]; do sleep 0.1; done;;\nesac\n` +
      'exec git-upload-pack "$@"\n', { mode: 0o755 });
    desktop.git(folder(), 'config', 'remote.origin.uploadpack', heldPack);
    try {
      await program.showPanel();
      await projectRow().click();
      await pressToolbarSync();
      await until('the pull at the remote', () => fs.existsSync(reached));
      await page.locator('#toolbar-sync[disabled]').filter({ hasText: 'Syncing…' }).waitFor();
      await page.screenshot({ path: path.join(outputDir, 'journey-8-slow-remote.pulling.png') });

      // The tray hides and shows the panel, and a quick command answers, while git waits.
      await program.clickIconLater();
      await program.waitForPanel(false);
      const prefs = await page.evaluate(() => window.__QUENBY__.invoke('get_preferences'));
      assert.equal(prefs.sync_mode, 'auto');
      await program.clickIconLater();
      await program.waitForPanel(true);
      await page.locator('#settings').click();
      await page.locator('h2').filter({ hasText: 'This machine' }).waitFor();
      assert.equal(fs.existsSync(release), false);
      assert.equal(await page.locator('#toolbar-sync').innerText(), 'Syncing…');

      fs.writeFileSync(release, '');
      await page.getByText('Synced with GitHub').waitFor();
      assert.deepEqual(program.problems, []);
    } finally {
      fs.writeFileSync(release, '');
      desktop.git(folder(), 'config', '--unset', 'remote.origin.uploadpack');
    }
  });
});
