// Launch options for Debian's Chromium: found on PATH (or QUENBY_CHROMIUM), quiet on a
// machine without outside network, and without its sandbox only when running as root.
import { accessSync, constants } from 'node:fs';
import path from 'node:path';

function findOnPath(name) {
  for (const dir of (process.env.PATH ?? '').split(path.delimiter)) {
    const candidate = path.join(dir, name);
    try {
      accessSync(candidate, constants.X_OK);
      return candidate;
    } catch {
      // not in this folder
    }
  }
  return null;
}

export function chromiumPath() {
  const found = process.env.QUENBY_CHROMIUM || findOnPath('chromium') || findOnPath('chromium-browser');
  if (!found) throw new Error('Chromium was not found on PATH (install the chromium package or set QUENBY_CHROMIUM).');
  return found;
}

export function browserOptions() {
  const args = [
    '--disable-gpu',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--no-first-run',
  ];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return { executablePath: chromiumPath(), headless: true, args };
}
