// Evaluates one async expression in the running program's panel page over
// the Chrome DevTools protocol and prints its JSON value:
//   node page_probe.mjs <ui folder> <debugging port> <expression>
import { createRequire } from 'node:module';

const [uiFolder, port, expression] = process.argv.slice(2);
const require = createRequire(`${uiFolder}/package.json`);
const { chromium } = require('playwright-core');

const browser = await chromium.connectOverCDP(`http://127.0.0.1:${port}`, { noDefaults: true });
try {
  const page = browser.contexts()[0].pages().find((p) => p.url().startsWith('quenby://app/'));
  if (!page) throw new Error('no panel page');
  const value = await page.evaluate(`(async () => (${expression}))()`);
  process.stdout.write(JSON.stringify(value ?? null));
} finally {
  await browser.close();
}
