// The page's root: header, notice banner, sidebar and views, with start-up, the native
// events, the keys, the session keeper and the completion announcements.
import { useEffect, useState } from 'preact/hooks';
import { CompactConverter } from '../compact/CompactConverter';
import { startCompletionWatcher } from '../notify/completionWatcher';
import { SettingsDialog } from '../settings/SettingsDialog';
import { useUIStore } from '../store/ui';
import { useWatchStore } from '../store/watch';
import { Header } from './Header';
import { NoticeBanner } from './NoticeBanner';
import { startSessionKeeper } from './sessionKeeper';
import { startShortcuts } from './shortcuts';
import { Sidebar } from './Sidebar';
import { applyRestoredSession, fetchLaunchFiles, loadSettingsAtStart, routeNativeEvents } from './startup';
import { startThemeFollower } from './themeFollower';
import { Views } from './Views';
import { startUpdateChecks } from '../update/autoCheck';
import { UpdateBanner } from '../update/UpdateBanner';

export function App() {
  // Runs before the first render of the views, so the restored view is mounted first.
  const [optionsRestored] = useState(applyRestoredSession);
  const sidebarOpen = useUIStore((s) => s.sidebarOpen);
  const compact = useUIStore((s) => s.compactMode);

  useEffect(() => {
    const stops = [startThemeFollower(), startShortcuts(), startSessionKeeper(), startCompletionWatcher()];
    // Listening first, so that files handed over after the launch list are never missed.
    stops.push(routeNativeEvents());
    void loadSettingsAtStart(optionsRestored);
    stops.push(startUpdateChecks());
    void fetchLaunchFiles();
    void useUIStore.getState().syncWindowToLayout();
    void useWatchStore.getState().refresh();
    // Compact mode shows only the Convert view; any other view ends it.
    stops.push(
      useUIStore.subscribe((s) => {
        if (s.compactMode && s.currentView !== 'convert') void s.setCompactMode(false);
      }),
    );
    return () => {
      for (const stop of stops) stop();
    };
  }, []);

  return (
    <div class="app">
      <Header />
      <UpdateBanner />
      {compact && <NoticeBanner />}
      {compact && <CompactConverter />}
      {/* In compact mode the views stay mounted, hidden: the Convert view does the work. */}
      <div class="app-body" hidden={compact}>
        {sidebarOpen && <Sidebar />}
        <main class="app-main">
          {!compact && <NoticeBanner />}
          <Views />
        </main>
      </div>
      <SettingsDialog />
    </div>
  );
}
