// The size budget of the export: all files, and the scripts the first page
// loads, compressed (Brotli as the desktop program stores them, and gzip).
//
//   tsx scripts/measure-budget.ts <export folder>
//
// Fails when the first page's scripts exceed 350 KiB compressed.
import { readdir, readFile, stat } from 'node:fs/promises';
import path from 'node:path';
import { brotliCompressSync, constants, gzipSync } from 'node:zlib';

const FIRST_PAGE_SCRIPT_BUDGET = 350 * 1024;

async function* files(dir: string): AsyncGenerator<string> {
  for (const entry of await readdir(dir, { withFileTypes: true })) {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) yield* files(full);
    else if (entry.isFile()) yield full;
  }
}

const brotli = (bytes: Buffer) =>
  brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
const kib = (n: number) => `${(n / 1024).toFixed(1)} KiB`;

async function main() {
  const root = process.argv[2];
  if (!root) throw new Error('usage: measure-budget <export folder>');
  let count = 0;
  let total = 0;
  let totalBrotli = 0;
  for await (const file of files(root)) {
    count += 1;
    total += (await stat(file)).size;
    totalBrotli += brotli(await readFile(file));
  }

  // Scripts of the first page: every <script src> but the polyfills for
  // engines without module support, plus the preloaded module loader.
  const html = await readFile(path.join(root, 'index.html'), 'utf8');
  const sources = new Set<string>();
  for (const m of html.matchAll(/<script\b([^>]*)\bsrc="([^"]+)"([^>]*)>/g)) {
    if (!/noModule/i.test(`${m[1]}${m[3]}`)) sources.add(m[2]!);
  }
  for (const m of html.matchAll(/<link\b[^>]*rel="preload"[^>]*as="script"[^>]*href="([^"]+)"/g)) sources.add(m[1]!);
  let raw = 0;
  let js = 0;
  let jsGzip = 0;
  for (const src of sources) {
    const bytes = await readFile(path.join(root, src));
    raw += bytes.length;
    js += brotli(bytes);
    jsGzip += gzipSync(bytes, { level: 9 }).length;
  }

  console.log(`budget: export ${count} files, ${kib(total)} (${kib(totalBrotli)} Brotli)`);
  console.log(
    `budget: first page JavaScript ${sources.size} files, ${kib(raw)} raw, ${kib(js)} Brotli, ${kib(jsGzip)} gzip (target under ${kib(FIRST_PAGE_SCRIPT_BUDGET)})`,
  );
  if (Math.max(js, jsGzip) > FIRST_PAGE_SCRIPT_BUDGET) {
    console.error('budget: the first page JavaScript is over its budget');
    process.exit(1);
  }
}

await main();
