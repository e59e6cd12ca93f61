// A choose button with the chosen path beside it, cut with an ellipsis, the full path as tooltip.
import clsx from 'clsx';
import { FolderOpen } from 'lucide-preact';

export interface FolderChoiceProps {
  label: string;
  path: string | null;
  chosen: boolean;
  disabled?: boolean;
  onClick: () => void;
}

export function FolderChoice({ label, path, chosen, disabled, onClick }: FolderChoiceProps) {
  return (
    <div class="row">
      <button type="button" class={clsx('btn', chosen ? 'btn-chosen' : 'btn-secondary')} disabled={disabled} onClick={onClick}>
        <FolderOpen aria-hidden="true" />
        {label}
      </button>
      {path && (
        <span class="path truncate" title={path}>
          {path}
        </span>
      )}
    </div>
  );
}
