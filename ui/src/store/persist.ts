// Local storage for the persisted stores: a write that throws is only logged, and storage
// that cannot be reached at all makes the store work unpersisted.
import type { PersistStorage } from 'zustand/middleware';

export function pageStorage<S>(): PersistStorage<S> | undefined {
  let storage: Storage;
  try {
    storage = window.localStorage;
    if (!storage) return undefined;
  } catch {
    return undefined;
  }
  return {
    getItem: (name) => {
      const text = storage.getItem(name);
      return text === null ? null : JSON.parse(text);
    },
    setItem: (name, value) => {
      try {
        storage.setItem(name, JSON.stringify(value));
      } catch (error) {
        console.warn(`Couldn't save ${name} in local storage:`, error);
      }
    },
    removeItem: (name) => {
      try {
        storage.removeItem(name);
      } catch (error) {
        console.warn(`Couldn't remove ${name} from local storage:`, error);
      }
    },
  };
}

export const isPlainObject = (v: unknown): v is Record<string, unknown> =>
  !!v && typeof v === 'object' && !Array.isArray(v);
