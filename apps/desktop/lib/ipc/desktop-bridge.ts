// The desktop program's script API, injected before any page script runs.
// Of it the transport uses the command invocation and the event listener:
//   __LUMAVANE__.core.invoke(command, args) -> promise of the answer; rejects with the failure
//   __LUMAVANE__.event.listen(event, handler) -> promise of the unlisten function;
//     the handler receives { event, id, payload }
// `__LUMAVANE_INTERNALS__` is the bridge behind it.

export interface DesktopEvent {
  event: string;
  payload: unknown;
}

export interface DesktopBridge {
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (event: DesktopEvent) => void): Promise<() => void>;
}

export interface WindowControls {
  startDragging(): Promise<unknown>;
  toggleMaximize(): Promise<unknown>;
}

interface DesktopApi {
  core: { invoke: DesktopBridge['invoke'] };
  event: { listen: DesktopBridge['listen'] };
  window?: Partial<WindowControls>;
}

declare global {
  interface Window {
    __LUMAVANE_INTERNALS__?: unknown;
    __LUMAVANE__?: DesktopApi;
  }
}

export function loadDesktopBridge(): DesktopBridge {
  const api = window.__LUMAVANE__;
  if (!api?.core?.invoke || !api.event?.listen) throw new Error('The desktop script API is not available');
  return {
    invoke: (command, args) => api.core.invoke(command, args),
    listen: (event, handler) => api.event.listen(event, handler),
  };
}

// The window's own move and maximize, for the interface's title bar; none
// outside the desktop program.
export function windowControls(): WindowControls | undefined {
  const controls = typeof window === 'undefined' ? undefined : window.__LUMAVANE__?.window;
  if (!controls?.startDragging || !controls.toggleMaximize) return undefined;
  return controls as WindowControls;
}
