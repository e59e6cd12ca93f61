import clsx from 'clsx';
import { X } from 'lucide-preact';
import { useUIStore } from '../store/ui';

export function NoticeBanner() {
  const notice = useUIStore((s) => s.notice);
  const setNotice = useUIStore((s) => s.setNotice);
  if (!notice) return null;
  const error = notice.tone === 'error';
  return (
    <div class={clsx('notice-banner', error ? 'notice-error' : 'notice-info')} role={error ? 'alert' : 'status'}>
      <strong class="notice-message">{notice.message}</strong>
      <button type="button" class="btn-icon" aria-label="Dismiss message" onClick={() => setNotice(null)}>
        <X aria-hidden="true" />
      </button>
    </div>
  );
}
