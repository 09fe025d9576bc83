// Builds the panel's page for the emulators with Vite, with the projects double in
// place of the projects module when asked.
// Usage: node page-build.js <page dir> <out dir> <emulator|double>
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';

const here = path.dirname(fileURLToPath(import.meta.url));
const [root, outDir, firestore] = process.argv.slice(2);
const uiDir = path.resolve(here, '../..');

const projectsDouble = {
  name: 'quenby-projects-double',
  enforce: 'pre',
  resolveId(source, importer) {
    if (importer && source === './projects.js' && path.dirname(importer) === path.join(uiDir, 'src')) {
      return path.join(here, 'projects-double.js');
    }
    return null;
  },
};

// The page's own Vite config where it has one, with the output and the double on top.
const config = path.join(path.resolve(root), 'vite.config.js');

await build({
  root: path.resolve(root),
  configFile: fs.existsSync(config) ? config : false,
  logLevel: 'warn',
  plugins: firestore === 'double' ? [projectsDouble] : [],
  // The web client alone is over Vite's size hint; one script is what the shell serves.
  build: { outDir: path.resolve(outDir), emptyOutDir: true, chunkSizeWarningLimit: 2048 },
});
