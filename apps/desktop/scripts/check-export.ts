// Fails when the exported files could reach the network or carry what only
// demonstration and test builds may hold.
//
//   tsx scripts/check-export.ts <export folder> [--release]
//
// Every http(s) address in a text file must name 127.0.0.1 or localhost. The
// framework and React bundles also name a few addresses in texts that are never
// loaded (XML namespace names, documentation links of error messages, the URL
// parser self-test of the polyfills for old script engines); exactly those are
// allowed, listed one by one, so that any new address fails the check.
import { readdir, readFile } from 'node:fs/promises';
import path from 'node:path';

const loopbackHosts = new Set(['127.0.0.1', 'localhost']);

const knownTexts = [
  'http://www.w3.org/2000/svg',
  'http://www.w3.org/1999/xlink',
  'http://www.w3.org/1999/xhtml',
  'http://www.w3.org/1998/Math/MathML',
  'http://www.w3.org/XML/1998/namespace',
  'https://github.com/zloirock/core-js',
  'https://github.com/zloirock/core-js/blob/v3.38.1/LICENSE',
  'https://x',
  'https://a',
  'https://a@b',
  'https://a/c%20d?a=1&c=3',
  'https://a#б',
  'https://тест',
  'http://n',
];
const knownPrefixes = ['https://react.dev/errors/', 'https://nextjs.org/docs/'];

// Texts that only NEXT_PUBLIC_LUMAVANE_MOCK and NEXT_PUBLIC_LUMAVANE_E2E builds contain.
const releaseForbidden = ['No logs available. Connect to a Kubernetes cluster.', '__lumavaneE2E'];

const textFile = /\.(html|js|mjs|css|txt|json|svg|map)$/;
const address = /https?:\/\/[^\s"'`<>()\\]+/g;

function hostOf(url: string): string {
  const authority = url.replace(/^https?:\/\//, '').split(/[/?#]/)[0] ?? '';
  const withoutUser = authority.slice(authority.lastIndexOf('@') + 1);
  return withoutUser.replace(/:[^:]*$/, '').toLowerCase();
}

function allowed(url: string): boolean {
  if (loopbackHosts.has(hostOf(url))) return true;
  if (knownTexts.includes(url)) return true;
  return knownPrefixes.some((prefix) => url.startsWith(prefix));
}

async function* files(dir: string): AsyncGenerator<string> {
  for (const entry of await readdir(dir, { withFileTypes: true })) {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) yield* files(full);
    else if (entry.isFile()) yield full;
  }
}

async function main() {
  const [root, ...flags] = process.argv.slice(2);
  if (!root) throw new Error('usage: check-export <export folder> [--release]');
  const release = flags.includes('--release');
  const problems: string[] = [];
  let checked = 0;
  for await (const file of files(root)) {
    if (!textFile.test(file)) continue;
    checked += 1;
    const text = await readFile(file, 'utf8');
    for (const match of text.matchAll(address)) {
      if (!allowed(match[0])) problems.push(`${path.relative(root, file)}: names ${match[0]}`);
    }
    if (release) {
      for (const needle of releaseForbidden) {
        if (text.includes(needle)) problems.push(`${path.relative(root, file)}: holds "${needle}"`);
      }
    }
  }
  if (checked === 0) problems.push('no exported text files found');
  if (problems.length > 0) {
    console.error(`check-export: ${problems.length} problem(s) in ${root}:\n  ${problems.join('\n  ')}`);
    process.exit(1);
  }
  console.log(
    `check-export: ${checked} text files of ${root} name no network host${release ? ' and hold no mock table or test hooks' : ''}`,
  );
}

await main();
