// Runs at most `limit` tasks at a time; later ones wait and start in the order asked.
export type Limiter = <T>(task: () => Promise<T>) => Promise<T>;

export function createLimiter(limit: number): Limiter & { active(): number; waiting(): number } {
  let active = 0;
  const queue: (() => Promise<void>)[] = [];
  const pump = () => {
    while (active < limit && queue.length) {
      const job = queue.shift()!;
      active++;
      job().finally(() => {
        active--;
        pump();
      });
    }
  };
  const run = <T>(task: () => Promise<T>) =>
    new Promise<T>((resolve, reject) => {
      queue.push(() => Promise.resolve().then(task).then(resolve, reject));
      pump();
    });
  return Object.assign(run, { active: () => active, waiting: () => queue.length });
}
