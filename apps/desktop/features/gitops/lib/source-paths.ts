// The manifest folder and the last five folders, kept in local storage.

export const SOURCE_PATH_KEY = 'lumavane-gitops-source-path';
export const RECENT_PATHS_KEY = 'lumavane-gitops-recent-paths';
const RECENT_LIMIT = 5;

function storage(): Storage | undefined {
  try {
    return typeof window === 'undefined' ? undefined : window.localStorage;
  } catch {
    return undefined;
  }
}

export const readSourcePath = (): string => storage()?.getItem(SOURCE_PATH_KEY) ?? '';

export function writeSourcePath(path: string): void {
  const trimmed = path.trim();
  if (trimmed) storage()?.setItem(SOURCE_PATH_KEY, trimmed);
}

export function readRecentPaths(): string[] {
  try {
    const parsed: unknown = JSON.parse(storage()?.getItem(RECENT_PATHS_KEY) ?? '[]');
    return Array.isArray(parsed) ? parsed.filter((p): p is string => typeof p === 'string') : [];
  } catch {
    return [];
  }
}

// Most recent first, no repeats; the list is written back.
export function rememberPath(recent: readonly string[], path: string): string[] {
  const trimmed = path.trim();
  if (!trimmed) return [...recent];
  const next = [trimmed, ...recent.filter((p) => p !== trimmed)].slice(0, RECENT_LIMIT);
  storage()?.setItem(RECENT_PATHS_KEY, JSON.stringify(next));
  return next;
}

export const lastSegment = (path: string): string =>
  path
    .split('/')
    .filter((part) => part !== '')
    .pop() ?? path;
