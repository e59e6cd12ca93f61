import { defineConfig } from 'vitest/config';

// The browser tests: Node drives Debian's Chromium (playwright-core) against the page's
// development host. Each file starts its own host and browser, so files run side by side.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['tests/browser/**/*.test.ts'],
    testTimeout: 30000,
    hookTimeout: 30000,
    maxWorkers: 6,
  },
});
