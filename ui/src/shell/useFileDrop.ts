// Files dropped on the window, for the one view that is on screen and asks for them.
import { useEffect, useRef } from 'preact/hooks';
import { asDropPaths, EVENT, subscribe } from '../bridge/events';
import type { Unlisten } from '../bridge/transport';

export interface FileDropOptions {
  onDrop: (paths: string[]) => void;
  onEnter?: () => void;
  onLeave?: () => void;
  enabled?: boolean;
}

export function useFileDrop({ onDrop, onEnter, onLeave, enabled = true }: FileDropOptions) {
  const handlers = useRef({ onDrop, onEnter, onLeave });
  handlers.current = { onDrop, onEnter, onLeave };
  const hasEnter = !!onEnter;
  const hasLeave = !!onLeave;

  useEffect(() => {
    if (!enabled) return;
    let released = false;
    const unlistens: Unlisten[] = [];
    const keep = (pending: Promise<Unlisten>) => {
      pending.then(
        (unlisten) => (released ? unlisten() : unlistens.push(unlisten)),
        (error) => console.warn('Couldn\'t listen for dropped files:', error),
      );
    };
    keep(
      subscribe(EVENT.dragDrop, (payload) => {
        const paths = asDropPaths(payload);
        if (paths && paths.length > 0) handlers.current.onDrop(paths);
      }),
    );
    if (hasEnter) keep(subscribe(EVENT.dragEnter, () => handlers.current.onEnter?.()));
    if (hasLeave) keep(subscribe(EVENT.dragLeave, () => handlers.current.onLeave?.()));
    return () => {
      released = true;
      for (const unlisten of unlistens.splice(0)) unlisten();
    };
  }, [enabled, hasEnter, hasLeave]);
}
