// Copies the two variable fonts out of their npm packages into public/fonts and
// writes the font style sheet for them, so the page loads its fonts from its
// own files under stable names that the page document can preload.
import { copyFile, mkdir, readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';

const here = path.dirname(new URL(import.meta.url).pathname);
const modules = path.join(here, '..', 'node_modules');
const outDir = path.join(here, '..', 'public', 'fonts');

const interDir = path.join(modules, '@fontsource-variable', 'inter');
const geistDir = path.join(modules, 'geist');
const geistMonoFile = path.join(geistDir, 'dist', 'fonts', 'geist-mono', 'GeistMono-Variable.woff2');

// The upright subsets of the variable face, in the package's own order.
const interSubsets = ['cyrillic-ext', 'cyrillic', 'greek-ext', 'greek', 'vietnamese', 'latin-ext', 'latin'];

function unicodeRanges(css: string): Map<string, string> {
  const ranges = new Map<string, string>();
  const face = /src: url\(\.\/files\/inter-([a-z-]+)-wght-normal\.woff2\)[^;]*;\s*unicode-range: ([^;]+);/g;
  for (const m of css.matchAll(face)) ranges.set(m[1]!, m[2]!);
  return ranges;
}

const ranges = unicodeRanges(await readFile(path.join(interDir, 'wght.css'), 'utf8'));
await mkdir(outDir, { recursive: true });

const faces = [];
for (const subset of interSubsets) {
  const range = ranges.get(subset);
  if (!range) throw new Error(`copy-fonts: no unicode range for the Inter subset ${subset}`);
  const file = `inter-${subset}-wght-normal.woff2`;
  await copyFile(path.join(interDir, 'files', file), path.join(outDir, file));
  faces.push(`@font-face {
  font-family: 'Inter';
  font-style: normal;
  font-weight: 100 900;
  font-display: swap;
  src: url('/fonts/${file}') format('woff2');
  unicode-range: ${range};
}`);
}
await copyFile(geistMonoFile, path.join(outDir, 'geist-mono-variable.woff2'));
faces.push(`@font-face {
  font-family: 'Geist Mono';
  font-style: normal;
  font-weight: 100 900;
  font-display: swap;
  src: url('/fonts/geist-mono-variable.woff2') format('woff2');
}`);
// Arial reshaped to Inter's metrics, so the swap to Inter does not move the text.
faces.push(`@font-face {
  font-family: 'Inter Fallback';
  src: local('Arial');
  ascent-override: 90.44%;
  descent-override: 22.52%;
  line-gap-override: 0%;
  size-adjust: 107.12%;
}`);
faces.push(`.font-sans-variable { --font-sans: 'Inter', 'Inter Fallback'; }
.font-mono-variable { --font-geist-mono: 'Geist Mono', ui-monospace, SFMono-Regular, 'Roboto Mono', Menlo, Monaco, 'Liberation Mono', 'DejaVu Sans Mono', 'Courier New', monospace; }`);
await writeFile(path.join(outDir, 'fonts.css'), faces.join('\n') + '\n');
