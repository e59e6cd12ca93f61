// The frame of every dialog: a dark layer over the page, a modal dialog element, and a
// focus trap that gives the focus back to where it was when the dialog closes.
import clsx from 'clsx';
import type { ComponentChildren, RefObject } from 'preact';
import { createPortal } from 'preact/compat';
import { useEffect, useRef } from 'preact/hooks';
import { focusableIn, isTopModal, pushModal, removeModal } from './modalStack';

export interface ModalFrameProps {
  onClose?: () => void;
  labelledBy?: string;
  label?: string;
  describedBy?: string;
  class?: string;
  stackingClass?: string;
  closeOnBackdrop?: boolean;
  initialFocus?: RefObject<HTMLElement>;
  role?: 'dialog' | 'alertdialog';
  children?: ComponentChildren;
}

export function ModalFrame(props: ModalFrameProps) {
  const {
    labelledBy,
    label,
    describedBy,
    class: extra,
    stackingClass = 'z-50',
    closeOnBackdrop = false,
    role = 'dialog',
    children,
  } = props;
  const dialogRef = useRef<HTMLDivElement>(null);
  const latest = useRef(props);
  latest.current = props;

  useEffect(() => {
    const dialog = dialogRef.current!;
    const entry = pushModal();
    const before = document.activeElement as HTMLElement | null;
    const first = latest.current.initialFocus?.current ?? focusableIn(dialog)[0] ?? dialog;
    first.focus();

    const onKey = (event: KeyboardEvent) => {
      if (!isTopModal(entry)) return;
      if (event.key === 'Escape') {
        const onClose = latest.current.onClose;
        if (onClose) {
          event.preventDefault();
          event.stopImmediatePropagation();
          onClose();
        }
        return;
      }
      if (event.key !== 'Tab') return;
      const items = focusableIn(dialog);
      const active = document.activeElement as HTMLElement | null;
      if (items.length === 0) {
        event.preventDefault();
        dialog.focus();
        return;
      }
      const outside = !active || !dialog.contains(active) || active === dialog;
      if (event.shiftKey) {
        if (outside || active === items[0]) {
          event.preventDefault();
          items[items.length - 1].focus();
        }
      } else if (outside || active === items[items.length - 1]) {
        event.preventDefault();
        items[0].focus();
      }
    };
    document.addEventListener('keydown', onKey, true);
    return () => {
      document.removeEventListener('keydown', onKey, true);
      removeModal(entry);
      if (before && before.isConnected) before.focus();
    };
  }, []);

  const onBackdrop = (event: MouseEvent) => {
    if (event.target === event.currentTarget && closeOnBackdrop) latest.current.onClose?.();
  };

  return createPortal(
    <div class={clsx('modal-layer', stackingClass)} onMouseDown={onBackdrop}>
      <div
        ref={dialogRef}
        class={clsx('modal-dialog', extra)}
        role={role}
        aria-modal="true"
        aria-labelledby={labelledBy}
        aria-label={labelledBy ? undefined : label}
        aria-describedby={describedBy}
        tabIndex={-1}
      >
        {children}
      </div>
    </div>,
    document.body,
  );
}
