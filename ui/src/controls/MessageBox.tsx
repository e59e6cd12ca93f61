// A message of a screen with its close button: an error (an alert on the accent colour), or
// news (a status, green or light).
import clsx from 'clsx';
import { CircleAlert, CircleCheck, TriangleAlert, X } from 'lucide-preact';
import type { ComponentChildren } from 'preact';

export type MessageTone = 'error' | 'success' | 'info';

export interface MessageBoxProps {
  tone: MessageTone;
  onDismiss: () => void;
  children: ComponentChildren;
  // The alert's icon: a triangle on screens, a circle in the settings dialog.
  alertIcon?: 'triangle' | 'circle';
  class?: string;
}

export function MessageBox({ tone, onDismiss, children, alertIcon = 'triangle', class: extra }: MessageBoxProps) {
  const error = tone === 'error';
  const Icon = error ? (alertIcon === 'circle' ? CircleAlert : TriangleAlert) : CircleCheck;
  return (
    <div class={clsx('message-box', `message-box-${tone}`, extra)} role={error ? 'alert' : 'status'}>
      <Icon aria-hidden="true" />
      <span class="message-box-text">{children}</span>
      <button type="button" class="btn-icon" aria-label="Dismiss message" onClick={onDismiss}>
        <X aria-hidden="true" />
      </button>
    </div>
  );
}
