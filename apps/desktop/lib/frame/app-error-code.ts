// The code the application error page shows: the error's digest (a short
// identifier the framework attaches to some errors) when it has one.
export function applicationErrorCode(error: { digest?: string }): string {
  return error.digest ? `APP_ERROR_${error.digest.slice(0, 8)}` : 'APP_EXCEPTION';
}
