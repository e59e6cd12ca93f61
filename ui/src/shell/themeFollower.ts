// Applies the stored theme once, then follows the system's appearance while the theme is
// "system".
import { useUIStore } from '../store/ui';

export function startThemeFollower(): () => void {
  const ui = useUIStore.getState();
  ui.setTheme(ui.theme);

  let query: MediaQueryList | null = null;
  try {
    query = typeof window.matchMedia === 'function' ? window.matchMedia('(prefers-color-scheme: dark)') : null;
  } catch {
    query = null;
  }
  const onChange = () => {
    if (useUIStore.getState().theme === 'system') useUIStore.getState().setTheme('system');
  };
  let listening = false;
  const follow = (theme: string) => {
    if (!query) return;
    const want = theme === 'system';
    if (want === listening) return;
    listening = want;
    if (typeof query.addEventListener === 'function') {
      if (want) query.addEventListener('change', onChange);
      else query.removeEventListener('change', onChange);
    } else if (want) query.addListener(onChange);
    else query.removeListener(onChange);
  };
  follow(useUIStore.getState().theme);
  const stop = useUIStore.subscribe((s, p) => {
    if (s.theme !== p.theme) follow(s.theme);
  });
  return () => {
    stop();
    follow('off');
  };
}
