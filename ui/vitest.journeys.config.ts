import { defineConfig } from 'vitest/config';

// The journeys: the built page on the development host in Debian's Chromium, driven by
// playwright-core through whole tasks on real pictures with the real commands. Each file
// starts its own host and browser, so files run side by side.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['tests/journeys/**/*.test.ts'],
    testTimeout: 90000,
    hookTimeout: 30000,
    maxWorkers: 5,
  },
});
