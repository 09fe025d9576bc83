// From an edit on disk to the commit on the remote: the panel's Sync (pull,
// commit, the trigger script's run, push) against git add/commit/push typed by
// hand in the same folder, in the same run. Runs under the journeys' rig:
//   cmake --build build --target journey_sync_bench
import fs from 'node:fs';
import path from 'node:path';
import { spawnSync } from 'node:child_process';
import { Desktop, Program, until } from '../shell/tests/journeys/rig.js';
import { issueCode, newUser, writeProject } from '../ui/tests/cloud/suite/rig.js';

const rounds = Number(process.env.QUENBY_BENCH_ROUNDS ?? 8);
const desktop = new Desktop();
await desktop.start();
const remote = desktop.makeRemote('owner/bench-notes', { 'notes.md': '# Bench\n' });
const program = new Program(desktop);
try {
  const page = await program.start();
  const user = newUser('bench');
  await page.fill('#auth-code', issueCode(user));
  await page.click('#redeem');
  await page.locator('.who-name').waitFor();
  await writeProject(page, 'bench-site', { ownerUid: user.uid, name: 'Bench', githubRepo: 'owner/bench-notes' });
  await page.click('#add-project');
  await page.click('[data-install="bench-site"]');
  const folder = desktop.path('home', 'bench');
  fs.mkdirSync(folder);
  const linking = page.click('#link');
  await program.answerFolderDialog(folder);
  await linking;
  await page.locator('.project-row [aria-label="Linked"]').waitFor();
  // The script's trigger fires on every edit, so its run is counted in ours.
  fs.mkdirSync(path.join(folder, '.quenby'), { recursive: true });
  fs.writeFileSync(path.join(folder, '.quenby', 'triggers.json'), JSON.stringify([{ id: 'line', match: 'line' }]));

  const head = () => desktop.git(desktop.root, '--git-dir', remote, 'rev-parse', 'main').trim();
  const ours = [];
  const byHand = [];
  for (let i = 0; i < rounds; i += 1) {
    let before = head();
    let start = process.hrtime.bigint();
    fs.appendFileSync(path.join(folder, 'notes.md'), `line ${i} by the program\n`);
    await page.locator('#toolbar-sync:not([disabled])').click();
    await until('the commit on the remote', () => head() !== before, 60000);
    ours.push(Number(process.hrtime.bigint() - start) / 1e6);
    await page.locator('#toolbar-sync:not([disabled])').waitFor();

    before = head();
    start = process.hrtime.bigint();
    fs.appendFileSync(path.join(folder, 'notes.md'), `line ${i} by hand\n`);
    for (const args of [['add', '-A'], ['commit', '-qm', `by hand ${i}`], ['push', '-q', 'origin', 'HEAD:main']]) {
      const run = spawnSync('git', args, { cwd: folder, env: desktop.env, encoding: 'utf8' });
      if (run.status !== 0) throw new Error(`git ${args.join(' ')}: ${run.stderr}`);
    }
    byHand.push(Number(process.hrtime.bigint() - start) / 1e6);
    if (head() === before) throw new Error('the push by hand did not reach the remote');
  }
  const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
  const [a, b] = [median(ours), median(byHand)];
  console.log(`edit to remote commit, median of ${rounds}: Sync ${a.toFixed(0)} ms, by hand ${b.toFixed(0)} ms, ratio ${(a / b).toFixed(2)}`);
} finally {
  await program.stop();
  await desktop.stop();
}
