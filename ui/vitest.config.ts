import { defineConfig, mergeConfig } from 'vitest/config';
import page from './vite.config.ts';

// Unit tests of the page in jsdom.
export default mergeConfig(
  page,
  defineConfig({
    test: {
      environment: 'jsdom',
      include: ['tests/unit/**/*.test.{ts,tsx}'],
      setupFiles: ['tests/unit/setup.ts'],
      restoreMocks: true,
      // Run zustand through the bundler so that "react" resolves to preact/compat.
      server: { deps: { inline: ['zustand'] } },
    },
  }),
);
