// Paging and selection of the list frame, as pure functions of their inputs.

export const PAGE_SIZE_CHOICES = [50, 100, 250, 0] as const;

export interface PageWindow {
  pages: number;
  // The page shown: the current one, or the last when the list shrank below it.
  page: number;
  // Row indices [start, end) of the shown page.
  start: number;
  end: number;
}

// Page size 0 means every row on one page.
export function pageWindow(total: number, pageSize: number, currentPage: number): PageWindow {
  if (pageSize <= 0) return { pages: 1, page: 1, start: 0, end: total };
  const pages = Math.max(1, Math.ceil(total / pageSize));
  const page = Math.min(Math.max(1, currentPage), pages);
  const start = (page - 1) * pageSize;
  return { pages, page, start, end: Math.min(total, start + pageSize) };
}

export function rangeText(total: number, window: PageWindow, pageSize: number): string {
  if (total === 0) return '0';
  if (pageSize <= 0) return `1–${total}`;
  return `${window.start + 1}–${window.end}`;
}

export type HeaderCheck = 'all' | 'some' | 'none';

// The header check box acts on the shown page, and says so when the
// selection also holds rows elsewhere.
// It stops at the first unselected key, so drawing it over a long page is
// cheap while the page is not wholly selected.
export function headerCheck(pageKeys: Iterable<string>, selected: ReadonlySet<string>): HeaderCheck {
  if (selected.size === 0) return 'none';
  let any = false;
  for (const key of pageKeys) {
    if (!selected.has(key)) return 'some';
    any = true;
  }
  return any ? 'all' : 'some';
}

export function togglePage(pageKeys: Iterable<string>, selected: ReadonlySet<string>): Set<string> {
  const keys = [...pageKeys];
  const next = new Set(selected);
  if (headerCheck(keys, selected) === 'all') for (const k of keys) next.delete(k);
  else for (const k of keys) next.add(k);
  return next;
}

export function toggleKey(key: string, selected: ReadonlySet<string>): Set<string> {
  const next = new Set(selected);
  if (!next.delete(key)) next.add(key);
  return next;
}
