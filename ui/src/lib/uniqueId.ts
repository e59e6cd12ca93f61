// Element ids unique in the whole page. Preact's own useId counts per render root, so a
// control mounted later inside a dialog (a portal) can repeat an id of the page behind it,
// and its label then names the wrong element.
import { useState } from 'preact/hooks';

let next = 0;

export function useUniqueId(): string {
  const [id] = useState(() => `kv${++next}`);
  return id;
}
