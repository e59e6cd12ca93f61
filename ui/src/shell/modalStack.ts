// The dialogs that are open, the top-most last. Only the top one answers keys.
export interface ModalEntry {
  readonly id: number;
}

const stack: ModalEntry[] = [];
let nextId = 1;

export function pushModal(): ModalEntry {
  const entry = { id: nextId++ };
  stack.push(entry);
  return entry;
}

export function removeModal(entry: ModalEntry) {
  const at = stack.indexOf(entry);
  if (at >= 0) stack.splice(at, 1);
}

export function isTopModal(entry: ModalEntry): boolean {
  return stack[stack.length - 1] === entry;
}

export function openModalCount(): number {
  return stack.length;
}

const FOCUSABLE =
  'a[href], button:not([disabled]), input:not([disabled]):not([type="hidden"]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

function displayed(el: HTMLElement): boolean {
  if (el.closest('[hidden]')) return false;
  for (let node: HTMLElement | null = el; node; node = node.parentElement) {
    const style = getComputedStyle(node);
    if (style.display === 'none' || style.visibility === 'hidden') return false;
  }
  return true;
}

export function focusableIn(container: HTMLElement): HTMLElement[] {
  return [...container.querySelectorAll<HTMLElement>(FOCUSABLE)].filter(
    (el) => !(el instanceof HTMLInputElement && el.disabled) && el.tabIndex !== -1 && displayed(el),
  );
}
