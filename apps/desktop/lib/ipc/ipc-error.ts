// The error of a failed engine call: the message and, when the failure came
// from an engine error object, its code.

export type EngineErrorCode = number | string;

export class IpcError extends Error {
  readonly code?: EngineErrorCode;

  constructor(message: string, code?: EngineErrorCode) {
    super(message);
    this.name = 'IpcError';
    if (code !== undefined) this.code = code;
  }
}

export type CallError = Error & { code?: EngineErrorCode };

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function codeOf(value: unknown): EngineErrorCode | undefined {
  return typeof value === 'number' || typeof value === 'string' ? value : undefined;
}

// The desktop command rejects with the engine's error object as JSON text, a
// plain text of the desktop program's own, or (when the framework module could
// not be loaded) an error value, which is passed on unchanged.
export function errorFromRejection(rejection: unknown): CallError {
  if (rejection instanceof Error) return rejection;
  const text = typeof rejection === 'string' ? rejection : String(rejection);
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return new IpcError(text);
  }
  if (!isRecord(parsed)) return new IpcError(text);
  const message = typeof parsed.message === 'string' && parsed.message !== '' ? parsed.message : text;
  return new IpcError(message, codeOf(parsed.code));
}

// The browser-mode answer of "/api/rpc" that failed: a non-success status or a
// body with an "error" member.
export function errorFromHttpAnswer(status: number, body: unknown): CallError {
  const error = isRecord(body) && isRecord(body.error) ? body.error : undefined;
  const message =
    error && typeof error.message === 'string' && error.message !== ''
      ? error.message
      : `Lumavane engine request failed with HTTP ${status}`;
  return new IpcError(message, codeOf(error?.code));
}
