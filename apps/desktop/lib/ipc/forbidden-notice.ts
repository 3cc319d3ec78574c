import type { CallError } from './ipc-error';

export const FORBIDDEN_EVENT = 'lumavane:forbidden';

export interface ForbiddenNoticeDetail {
  method: string;
  params?: unknown;
  code: CallError['code'];
  message: string;
}

// The permission methods report a denial in their own views, so they raise no notice.
export function raiseForbiddenNotice(method: string, params: unknown, error: CallError): void {
  if (method.startsWith('access.') || error.code !== 'K8S_FORBIDDEN') return;
  if (typeof window === 'undefined') return;
  const detail: ForbiddenNoticeDetail = {
    method,
    params,
    code: error.code,
    message: typeof error.message === 'string' ? error.message : 'Permission denied',
  };
  window.dispatchEvent(new CustomEvent<ForbiddenNoticeDetail>(FORBIDDEN_EVENT, { detail }));
}
