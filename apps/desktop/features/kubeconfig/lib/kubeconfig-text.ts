// What the import dialog reads from kubeconfig text without parsing YAML:
// the context names and whether the text looks like a kubeconfig at all.

const TOP_LEVEL_KEY = /^[A-Za-z0-9_-]+:/m;

export function parseContextNames(text: string): string[] {
  if (!text) return [];
  try {
    const start = text.indexOf('contexts:');
    if (start < 0) return [];
    let section = text.slice(start + 'contexts:'.length);
    const end = TOP_LEVEL_KEY.exec(section);
    if (end) section = section.slice(0, end.index);
    const names: string[] = [];
    for (const match of section.matchAll(/^\s*-\s+name:\s*(\S+)/gm)) {
      const name = match[1]!.replaceAll('"', '').replaceAll("'", '').trim();
      if (name) names.push(name);
    }
    return names;
  } catch {
    return [];
  }
}

export function looksLikeKubeconfig(text: string): boolean {
  const has = (word: string) => text.includes(word);
  return (
    (has('clusters:') && has('contexts:')) ||
    (has('apiVersion:') && has('kind:')) ||
    (has('clusters:') && has('server:'))
  );
}

const SKIPPED_ENDINGS = ['.png', '.jpg', '.jpeg', '.gif', '.zip', '.tar', '.gz', '.exe', '.bin'];

export function isSkippedFileName(name: string): boolean {
  const lower = name.toLowerCase();
  return lower.startsWith('.') || SKIPPED_ENDINGS.some((ending) => lower.endsWith(ending));
}

export const withoutExtension = (name: string): string => {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(0, dot) : name;
};

export interface DiscoveredFile {
  id: string;
  name: string;
  relativePath: string;
  sizeBytes: number;
  rawYaml: string;
  contexts: string[];
  isValid: boolean;
  selected: boolean;
}

export interface PickedFile {
  file: Pick<File, 'name' | 'size' | 'text'>;
  path: string;
}

// Reads the picked or dropped files: skips images, archives, binaries and
// dot-files; keeps what looks like a kubeconfig, and a single file even when
// it does not (marked invalid, so the user sees why nothing can be imported).
export async function readKubeconfigFiles(
  picked: readonly PickedFile[],
  now: number = Date.now(),
): Promise<DiscoveredFile[]> {
  const found: DiscoveredFile[] = [];
  for (const [position, { file, path }] of picked.entries()) {
    if (isSkippedFileName(file.name)) continue;
    let text: string;
    try {
      text = await file.text();
    } catch (error) {
      console.warn(`Could not read file ${file.name}:`, error);
      continue;
    }
    const contexts = parseContextNames(text);
    const isValid = contexts.length > 0 || looksLikeKubeconfig(text);
    if (!isValid && picked.length > 1) continue;
    found.push({
      id: `${file.name}-${position}-${now}`,
      name: file.name,
      relativePath: path || file.name,
      sizeBytes: file.size,
      rawYaml: text,
      contexts,
      isValid,
      selected: isValid,
    });
  }
  return found;
}

// Every file under the dropped items, directories walked recursively.
export async function droppedFiles(items: DataTransferItemList | undefined, files: FileList): Promise<PickedFile[]> {
  const entries = Array.from(items ?? [])
    .map((item) => item.webkitGetAsEntry?.())
    .filter((entry): entry is FileSystemEntry => !!entry);
  if (entries.length === 0) return Array.from(files, (file) => ({ file, path: file.name }));
  const out: PickedFile[] = [];
  const walk = async (entry: FileSystemEntry, prefix: string): Promise<void> => {
    if (entry.isFile) {
      const file = await new Promise<File>((resolve, reject) => (entry as FileSystemFileEntry).file(resolve, reject));
      out.push({ file, path: `${prefix}${entry.name}` });
      return;
    }
    const reader = (entry as FileSystemDirectoryEntry).createReader();
    const children = await new Promise<FileSystemEntry[]>((resolve, reject) => reader.readEntries(resolve, reject));
    for (const child of children) await walk(child, `${prefix}${entry.name}/`);
  };
  for (const entry of entries) await walk(entry, '');
  return out;
}
