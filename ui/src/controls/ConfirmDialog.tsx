// The yes/no dialog in front of destructive or consequential actions.
import clsx from 'clsx';
import { TriangleAlert } from 'lucide-preact';
import { useRef } from 'preact/hooks';
import { ModalFrame } from '../shell/ModalFrame';
import { useUniqueId } from '../lib/uniqueId';

export interface ConfirmDialogProps {
  open: boolean;
  title: string;
  message: string;
  confirmText?: string;
  cancelText?: string;
  tone?: 'default' | 'danger';
  onConfirm: () => void;
  onCancel: () => void;
}

export function ConfirmDialog(props: ConfirmDialogProps) {
  if (!props.open) return null;
  return <OpenConfirmDialog {...props} />;
}

function OpenConfirmDialog({
  title,
  message,
  confirmText = 'Confirm',
  cancelText = 'Cancel',
  tone = 'default',
  onConfirm,
  onCancel,
}: ConfirmDialogProps) {
  const id = useUniqueId();
  const cancelRef = useRef<HTMLButtonElement>(null);
  const danger = tone === 'danger';
  return (
    <ModalFrame
      role="alertdialog"
      labelledBy={`${id}-title`}
      describedBy={`${id}-message`}
      stackingClass="z-confirm"
      closeOnBackdrop
      onClose={onCancel}
      initialFocus={cancelRef}
      class="confirm-dialog"
    >
      <div class={clsx('confirm-header', danger ? 'confirm-header-danger' : 'confirm-header-default')}>
        <TriangleAlert aria-hidden="true" />
        <h2 id={`${id}-title`} class="confirm-title">
          {title}
        </h2>
      </div>
      <p id={`${id}-message`} class="confirm-message">
        {message}
      </p>
      <div class="confirm-actions">
        <button ref={cancelRef} type="button" class="btn btn-secondary" onClick={onCancel}>
          {cancelText}
        </button>
        <button type="button" class={clsx('btn', danger ? 'btn-danger' : 'btn-primary')} onClick={onConfirm}>
          {confirmText}
        </button>
      </div>
    </ModalFrame>
  );
}
