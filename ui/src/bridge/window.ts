// The window module: operations on the page's own window, in logical pixels. The
// application script imports it on first use (only compact mode needs it).
import { invoke } from './transport';
import { HOST } from './hostNames';

export interface LogicalSize {
  width: number;
  height: number;
}

export interface AppWindow {
  isMaximized(): Promise<boolean>;
  maximize(): Promise<void>;
  unmaximize(): Promise<void>;
  setSize(size: LogicalSize): Promise<void>;
  setMinSize(size: LogicalSize | null): Promise<void>;
  center(): Promise<void>;
}

const done = (): void => undefined;

export function getCurrentWindow(): AppWindow {
  return {
    isMaximized: () => invoke<unknown>(HOST.windowIsMaximized).then((r) => r === true),
    maximize: () => invoke(HOST.windowMaximize).then(done),
    unmaximize: () => invoke(HOST.windowUnmaximize).then(done),
    setSize: ({ width, height }) => invoke(HOST.windowSetSize, { width, height }).then(done),
    setMinSize: (size) => invoke(HOST.windowSetMinSize, size ? { width: size.width, height: size.height } : { width: null, height: null }).then(done),
    center: () => invoke(HOST.windowCenter).then(done),
  };
}
