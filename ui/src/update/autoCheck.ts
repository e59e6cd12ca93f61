// The quiet update check: once the settings have loaded with "check for updates" on, and
// again each time that setting turns on while the page runs.
import { useSettingsStore } from '../store/settings';
import { useUpdateStore } from '../store/update';

export function startUpdateChecks(): () => void {
  let wanted = useSettingsStore.getState().settings?.checkForUpdates === true;
  if (wanted) void useUpdateStore.getState().check(true);
  return useSettingsStore.subscribe((state) => {
    const now = state.settings?.checkForUpdates === true;
    if (now && !wanted) void useUpdateStore.getState().check(true);
    wanted = now;
  });
}
