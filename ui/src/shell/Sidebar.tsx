import clsx from 'clsx';
import { ChevronRight, CircleHelp, ExternalLink } from 'lucide-preact';
import { friendlyError } from '../bridge/errors';
import { openWithSystem } from '../bridge/host';
import { SUPPORT_PAGE } from '../config';
import { useUIStore } from '../store/ui';
import { useWatchStore } from '../store/watch';
import { VIEWS } from './viewTable';

export function Sidebar() {
  const current = useUIStore((s) => s.currentView);
  const status = useWatchStore((s) => s.status);
  const openSupport = () =>
    openWithSystem(SUPPORT_PAGE).catch((failure) =>
      useUIStore
        .getState()
        .setNotice({ tone: 'error', message: `Couldn't open ${SUPPORT_PAGE} in your browser: ${friendlyError(failure)}` }),
    );
  const watchDot = status ? (status.paused ? 'Watch folder is paused' : 'Watching a folder now') : null;
  return (
    <nav class="sidebar" aria-label="Main">
      <ul class="sidebar-list">
        {VIEWS.map(({ id, label, Icon }) => (
          <li key={id}>
            <button
              type="button"
              class={clsx('sidebar-item', current === id && 'sidebar-item-current')}
              aria-current={current === id ? 'page' : undefined}
              onClick={() => useUIStore.getState().setCurrentView(id)}
            >
              <Icon aria-hidden="true" />
              <span class="sidebar-label">{label}</span>
              {id === 'watch' && watchDot && (
                <span
                  class={clsx('watch-dot', status?.paused ? 'watch-dot-paused' : 'watch-dot-active')}
                  role="img"
                  aria-label={watchDot}
                  title={watchDot}
                />
              )}
              <ChevronRight class="sidebar-chevron" aria-hidden="true" />
            </button>
          </li>
        ))}
      </ul>
      <button type="button" class="sidebar-item sidebar-help" aria-label="Open Help & Support page" onClick={openSupport}>
        <CircleHelp aria-hidden="true" />
        <span class="sidebar-label">HELP &amp; SUPPORT</span>
        <ExternalLink aria-hidden="true" />
      </button>
    </nav>
  );
}
