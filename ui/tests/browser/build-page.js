// Builds the page for the browser tests: the same sources with the authentication module
// replaced by a double, so the signed-in screens can be shown without a cloud backend.
import { build } from 'vite';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const uiDir = fileURLToPath(new URL('../..', import.meta.url));
const authModule = path.join(uiDir, 'src', 'auth.js');
const authDouble = path.join(uiDir, 'tests', 'browser', 'auth-double.js');

export const TEST_SETTINGS = {
  VITE_QUENBY_WEB_APP_URL: 'https://web.test',
  VITE_QUENBY_GITHUB_HOST: 'github.test',
  VITE_QUENBY_SIGNIN_URL: 'https://web.test/desktop-auth/',
  VITE_QUENBY_FONT_STYLE_HOST: 'fonts.test',
  VITE_QUENBY_FONT_FILE_HOST: 'fontfiles.test',
  VITE_QUENBY_PAGE_FOR_EMULATORS: '0',
};

// Settings the build passes in (so the font links match the served policy) win over these.
export async function buildTestPage(outDir) {
  for (const [name, value] of Object.entries(TEST_SETTINGS)) process.env[name] ||= value;
  await build({
    root: uiDir,
    configFile: path.join(uiDir, 'vite.config.js'),
    mode: 'test',
    logLevel: 'warn',
    build: { outDir, emptyOutDir: true },
    plugins: [
      {
        name: 'auth-double',
        enforce: 'pre',
        async resolveId(source, importer, options) {
          const resolved = await this.resolve(source, importer, { ...options, skipSelf: true });
          return resolved?.id === authModule ? authDouble : null;
        },
      },
    ],
  });
}
