// Fails when the exported files could reach the network, when a page without
// a workspace carries the terminal's style sheet, or when they carry what only
// demonstration and test builds may hold.
//
//   tsx scripts/check-export.ts <export folder> [--release]
//
// Every http(s), ws(s) and protocol-relative address in a text file must name
// 127.0.0.1 or localhost, or be one of the known texts of export-rules.ts.
import { readdir, readFile } from 'node:fs/promises';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { disallowedAddresses, pagesWithoutTerminal, terminalStylesheets } from './export-rules';

// Texts that only NEXT_PUBLIC_LUMAVANE_MOCK and NEXT_PUBLIC_LUMAVANE_E2E builds contain.
const releaseForbidden = ['No logs available. Connect to a Kubernetes cluster.', '__lumavaneE2E'];

const textFile = /\.(html|js|mjs|css|txt|json|svg|map)$/;

function readSheet(root: string, href: string): string | undefined {
  if (!href.startsWith('/')) return undefined;
  try {
    return readFileSync(path.join(root, href.split(/[?#]/)[0]!), 'utf8');
  } catch {
    return undefined;
  }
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
    const name = path.relative(root, file);
    for (const url of disallowedAddresses(text)) problems.push(`${name}: names ${url}`);
    if (pagesWithoutTerminal.includes(name)) {
      for (const href of terminalStylesheets(text, (sheet) => readSheet(root, sheet))) {
        problems.push(`${name}: carries the terminal style sheet ${href}`);
      }
    }
    if (release) {
      for (const needle of releaseForbidden) {
        if (text.includes(needle)) problems.push(`${name}: holds "${needle}"`);
      }
    }
  }
  if (checked === 0) problems.push('no exported text files found');
  if (problems.length > 0) {
    console.error(`check-export: ${problems.length} problem(s) in ${root}:\n  ${problems.join('\n  ')}`);
    process.exit(1);
  }
  console.log(
    `check-export: ${checked} text files of ${root} name no network host, the pages without a workspace no terminal style sheet${release ? ' and hold no mock table or test hooks' : ''}`,
  );
}

await main();
