import { defineConfig } from 'vitest/config';

// The WebKitGTK smoke test: run under xvfb-run and dbus-run-session by CTest.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['tests/webkit/**/*.test.ts'],
    testTimeout: 60000,
    hookTimeout: 60000,
    fileParallelism: false,
  },
});
