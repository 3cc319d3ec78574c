// Readers for members of engine rows, which arrive as loosely typed records:
// each returns the member when it has the expected type and a neutral value
// otherwise, so a panel never shows "undefined" or crashes on a missing list.

export type Row = Record<string, unknown>;

export const str = (row: Row, key: string): string => {
  const v = row[key];
  return typeof v === 'string' ? v : typeof v === 'number' ? String(v) : '';
};

export const num = (row: Row, key: string): number => {
  const v = row[key];
  return typeof v === 'number' && Number.isFinite(v) ? v : 0;
};

// A number only when the row holds one: tiles that say "not set" need the difference.
export const optNum = (row: Row, key: string): number | undefined => {
  const v = row[key];
  return typeof v === 'number' && Number.isFinite(v) ? v : undefined;
};

export const bool = (row: Row, key: string): boolean | undefined => {
  const v = row[key];
  return typeof v === 'boolean' ? v : undefined;
};

export const strList = (row: Row, key: string): string[] => {
  const v = row[key];
  return Array.isArray(v) ? v.filter((x): x is string => typeof x === 'string') : [];
};

export const records = <T = Row>(row: Row, key: string): T[] => {
  const v = row[key];
  return Array.isArray(v) ? (v.filter((x) => typeof x === 'object' && x !== null) as T[]) : [];
};

export const stringMap = (row: Row, key: string): Record<string, string> => {
  const v = row[key];
  if (typeof v !== 'object' || v === null || Array.isArray(v)) return {};
  return Object.fromEntries(
    Object.entries(v as Record<string, unknown>).map(([k, x]) => [k, typeof x === 'string' ? x : String(x)]),
  );
};

export const yesNo = (value: boolean | undefined): string => (value ? 'Yes' : 'No');
