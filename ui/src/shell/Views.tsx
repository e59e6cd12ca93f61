// The nine views. A view is created the first time it becomes current and then stays
// mounted, hidden while another is current, so its state survives switching.
import { useState } from 'preact/hooks';
import { useUIStore } from '../store/ui';
import type { ViewId } from '../store/viewIds';
import { VIEW_COMPONENTS, VIEWS } from './viewTable';

export function Views() {
  const current = useUIStore((s) => s.currentView);
  const [mounted] = useState(() => new Set<ViewId>(['convert']));
  mounted.add(current);
  return (
    <>
      {VIEWS.filter((v) => mounted.has(v.id)).map(({ id, label }) => {
        const View = VIEW_COMPONENTS[id];
        const shown = id === current;
        return (
          <section
            key={id}
            id={`view-${id}`}
            class="view-slot"
            data-view={id}
            aria-label={label}
            hidden={!shown}
            aria-hidden={shown ? undefined : 'true'}
          >
            {View ? <View /> : null}
          </section>
        );
      })}
    </>
  );
}
