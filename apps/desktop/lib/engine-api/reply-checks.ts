// Cheap shape checks of engine replies at the boundary: the top-level members
// a store reads, and the first row of a list. A reply that fails one is a
// changed contract, reported as an error of the call rather than as a broken
// view later.

export type ReplyCheck = (reply: unknown) => string | undefined;

export const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

type Kind =
  'string' | 'number' | 'boolean' | 'object' | 'list' | 'list?' | 'string?' | 'number?' | 'boolean?' | 'object?';

function kindError(name: string, value: unknown, kind: Kind): string | undefined {
  const optional = kind.endsWith('?');
  if (optional && (value === undefined || value === null)) return undefined;
  const base = optional ? kind.slice(0, -1) : kind;
  if (base === 'list') return Array.isArray(value) ? undefined : `${name} is not a list`;
  if (base === 'object') return isRecord(value) ? undefined : `${name} is not an object`;
  return typeof value === base ? undefined : `${name} is not a ${base}`;
}

// An object whose named members have the given kinds; "list?" admits null
// and a missing member, as the engine writes an empty list as null in places.
export function shape(members: Record<string, Kind>, rows?: { member: string; row: ReplyCheck }): ReplyCheck {
  return (reply) => {
    if (!isRecord(reply)) return 'the reply is not an object';
    for (const [name, kind] of Object.entries(members)) {
      const problem = kindError(name, reply[name], kind);
      if (problem) return problem;
    }
    if (rows) {
      const list = reply[rows.member];
      if (Array.isArray(list) && list.length > 0) {
        const problem = rows.row(list[0]);
        if (problem) return `${rows.member}[0]: ${problem}`;
      }
    }
    return undefined;
  };
}

export const orNull =
  (check: ReplyCheck): ReplyCheck =>
  (reply) =>
    reply === null || reply === undefined ? undefined : check(reply);

// A summary row: a named object.
export const row = shape({ name: 'string' });
export const namespacedRow = shape({ name: 'string', namespace: 'string' });
export const list = (rowCheck: ReplyCheck = row) =>
  shape({ items: 'list?', totalCount: 'number?' }, { member: 'items', row: rowCheck });
