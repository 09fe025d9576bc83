// The cloud side's unit tests, apart from the page's own (whose config is ui/vite.config.js).
import { defineConfig } from 'vite';

export default defineConfig({
  test: {
    root: new URL('../..', import.meta.url).pathname,
    include: ['tests/cloud/unit/**/*.test.js'],
  },
});
