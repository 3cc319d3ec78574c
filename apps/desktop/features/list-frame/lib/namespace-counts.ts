// Reading the per-namespace row counts of a list.

const SUGGESTIONS = 4;

// Up to four namespaces other than `current`, busiest first.
export function otherNamespaces(
  counts: ReadonlyMap<string, number>,
  current: string,
): Array<{ namespace: string; count: number }> {
  return [...counts]
    .filter(([ns]) => ns !== current && ns !== 'all')
    .sort((a, b) => b[1] - a[1])
    .slice(0, SUGGESTIONS)
    .map(([namespace, count]) => ({ namespace, count }));
}

// The rows of one namespace, its name compared ignoring case.
export function countIgnoringCase(counts: ReadonlyMap<string, number>, namespace: string): number {
  const wanted = namespace.toLowerCase();
  let n = 0;
  for (const [ns, c] of counts) if (ns.toLowerCase() === wanted) n += c;
  return n;
}

// What an empty namespace's text says of the others, when the identity may
// list them: a namespace-scoped one sees none of them, so it says nothing.
export const elsewhereText = (othersUnseen: boolean | undefined, text: string): string =>
  othersUnseen ? '' : ` ${text}`;
