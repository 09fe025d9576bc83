// The page builds for the web view of Qt 6.4 (Chromium 102) into one script and one
// style sheet under /assets/. Settings come from the environment that CMake sets.
import { defineConfig } from 'vite';

const required = ['VITE_QUENBY_WEB_APP_URL', 'VITE_QUENBY_GITHUB_HOST', 'VITE_QUENBY_FONT_STYLE_HOST', 'VITE_QUENBY_FONT_FILE_HOST'];

export default defineConfig(({ command, mode }) => {
  if (command === 'build' && mode !== 'test') {
    const missing = required.filter((name) => !process.env[name]);
    if (missing.length > 0) {
      throw new Error(`The page's build settings are missing (${missing.join(', ')}); build it through CMake.`);
    }
  }
  return {
    base: '/',
    build: {
      target: 'chrome102',
      cssTarget: 'chrome102',
      modulePreload: { polyfill: false },
      assetsInlineLimit: 0,
      reportCompressedSize: false,
    },
    test: {
      environment: 'jsdom',
      include: ['tests/unit/**/*.test.js'],
      env: {
        VITE_QUENBY_WEB_APP_URL: 'https://web.test',
        VITE_QUENBY_GITHUB_HOST: 'github.test',
      },
    },
  };
});
