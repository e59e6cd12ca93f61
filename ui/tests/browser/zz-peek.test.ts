import { afterAll, beforeAll, it } from 'vitest';
import type { Browser } from 'playwright-core';
import { Devhost, launchChromium, load, openPage, PAGE_DIR } from './harness';
let browser: Browser; let host: Devhost;
beforeAll(async () => { [browser, host] = await Promise.all([launchChromium(), Devhost.start({ assets: PAGE_DIR })]); });
afterAll(async () => { await browser?.close(); await host?.dispose(); });
it('peek', async () => {
  for (const scheme of ['light', 'dark'] as const) {
    const opened = await openPage(browser, host, { colorScheme: scheme });
    await opened.page.setViewportSize({ width: 1400, height: 900 });
    await load(opened, host);
    for (const label of ['WATCH FOLDER', 'MACROS', 'MULTI-SIZE', 'WEB ASSETS', 'SOCIAL MEDIA']) {
      await opened.page.click(`nav >> text=${label}`);
      await opened.page.waitForTimeout(300);
      await opened.page.screenshot({ path: `/tmp/v2shots/${label.replace(/ /g, '_')}-${scheme}.png` });
    }
    console.log(opened.errors, opened.violations);
    await opened.context.close();
  }
}, 60000);
