import { afterEach, beforeEach } from 'vitest';
import { setTransport } from '../../src/bridge/transport';
import { useBatchStore } from '../../src/store/batch';
import { useConversionStore, useImageStore } from '../../src/store/conversion';
import { useHistoryStore } from '../../src/store/history';
import { useInFlightStore } from '../../src/store/inFlight';
import { useSettingsStore } from '../../src/store/settings';
import { useUIStore } from '../../src/store/ui';
import { useWatchStore } from '../../src/store/watch';
import { useOutputStore } from '../../src/store/output';
import { usePreviewStore } from '../../src/store/preview';
import { useUpdateStore } from '../../src/store/update';
import { resetNotifyMemory } from '../../src/notify/notify';
import { watchNotifier } from '../../src/notify/watchNotifier';
import { clearRenditionCache } from '../../src/thumbs/renditions';
import { forgetLastLaunch } from '../../src/shell/launchFiles';
import { FakeTransport } from '../support/fakeTransport';

declare module 'vitest' {
  export interface TestContext {
    native: FakeTransport;
  }
}

const stores = [
  useUIStore,
  useSettingsStore,
  useConversionStore,
  useImageStore,
  useHistoryStore,
  useWatchStore,
  useBatchStore,
  useInFlightStore,
  useOutputStore,
  usePreviewStore,
  useUpdateStore,
] as const;

beforeEach((context) => {
  localStorage.clear();
  for (const store of stores) (store as { setState: (s: unknown, r: true) => void }).setState(store.getInitialState(), true);
  document.documentElement.className = '';
  resetNotifyMemory();
  watchNotifier.cancel();
  clearRenditionCache();
  forgetLastLaunch();
  context.native = new FakeTransport();
  setTransport(context.native);
});

afterEach(() => {
  setTransport(null);
  document.body.innerHTML = '';
});
