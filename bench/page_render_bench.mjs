// The panel page's render plus binding for 20, 200 and 2,000 local projects in Debian's
// Chromium, as medians and as ratios to an empty render measured in the same run.
//   node bench/page_render_bench.mjs [rounds]
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const requireUi = createRequire(new URL('../ui/package.json', import.meta.url));
const esbuild = requireUi('esbuild');
const { chromium } = requireUi('playwright-core');
const { browserOptions } = await import('../ui/tests/browser/chromium.js');

const rounds = Number(process.argv[2] ?? 41);
if (!Number.isInteger(rounds) || rounds < 1) {
  console.error('rounds must be a whole number above 0');
  process.exit(2);
}

const bundle = await esbuild.build({
  entryPoints: [fileURLToPath(new URL('./page_render_harness.js', import.meta.url))],
  bundle: true,
  write: false,
  format: 'iife',
  define: {
    'import.meta.env': JSON.stringify({ VITE_QUENBY_WEB_APP_URL: 'https://web.test', VITE_QUENBY_GITHUB_HOST: 'github.test' }),
  },
  loader: { '.css': 'empty' },
});

const browser = await chromium.launch(browserOptions());
try {
  const page = await browser.newPage({ viewport: { width: 720, height: 820 } });
  await page.setContent('<!doctype html><html><body></body></html>');
  await page.addStyleTag({ path: fileURLToPath(new URL('../ui/src/style.css', import.meta.url)) });
  await page.addScriptTag({ content: bundle.outputFiles[0].text });
  await page.evaluate((n) => window.runRenderBench(20, n), rounds); // warm-up
  const rows = [];
  for (const count of [0, 20, 200, 2000]) rows.push(await page.evaluate(([c, n]) => window.runRenderBench(c, n), [count, rounds]));
  const base = rows[0];
  console.log(`render + bind, median of ${rounds} rounds; ratios against the empty render (0 projects)`);
  console.log('projects  render ms  ratio    with layout ms  ratio');
  for (const row of rows) {
    console.log(
      `${String(row.count).padStart(8)}  ${row.render.toFixed(3).padStart(9)}  ${(row.render / base.render).toFixed(1).padStart(6)}x` +
        `  ${row.renderAndLayout.toFixed(3).padStart(14)}  ${(row.renderAndLayout / base.renderAndLayout).toFixed(1).padStart(6)}x`,
    );
  }
  const [, , r200, r2000] = rows;
  console.log(`growth 200 -> 2000: ${(r2000.render / r200.render).toFixed(1)}x render, ${(r2000.renderAndLayout / r200.renderAndLayout).toFixed(1)}x with layout (linear: <= 12x)`);
  console.log(`200 projects against one 16 ms frame: ${(r200.render / 16).toFixed(2)} render + bind, ${(r200.renderAndLayout / 16).toFixed(2)} with layout`);
} finally {
  await browser.close();
}
