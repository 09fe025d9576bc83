// Renders art/icon-128.svg into public/icon-128.png with Debian's Chromium:
//   node art/render-icon.js
import { readFileSync } from 'node:fs';
import { chromium } from 'playwright-core';
import { browserOptions } from '../tests/browser/chromium.js';

const svg = readFileSync(new URL('./icon-128.svg', import.meta.url), 'utf8');
const browser = await chromium.launch(browserOptions());
const page = await browser.newPage({ viewport: { width: 128, height: 128 } });
await page.setContent(`<html><body style="margin:0;background:transparent">${svg}</body></html>`);
await page.locator('svg').screenshot({ path: new URL('../public/icon-128.png', import.meta.url).pathname, omitBackground: true });
await browser.close();
