// A message box with a close button.
import clsx from 'clsx';
import { X } from 'lucide-preact';

export function DismissableAlert({ message, onDismiss, tone = 'error' }: { message: string; onDismiss: () => void; tone?: 'error' | 'info' }) {
  return (
    <div class={clsx('alert', 'alert-dismissable', tone === 'info' && 'alert-info')} role={tone === 'error' ? 'alert' : 'status'}>
      <span class="alert-text">{message}</span>
      <button type="button" class="btn-icon" aria-label="Dismiss message" onClick={onDismiss}>
        <X aria-hidden="true" />
      </button>
    </div>
  );
}

