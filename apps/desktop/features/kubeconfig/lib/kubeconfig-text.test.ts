import { describe, expect, it, vi } from 'vitest';
import { parseContextNames, readKubeconfigFiles } from './kubeconfig-text';

const kubeconfig = (...names: string[]) => `apiVersion: v1
kind: Config
clusters:
- name: c
  cluster: {server: https://10.0.0.5:6443}
contexts:
${names.map((n) => `- name: ${n}\n  context: {cluster: c, user: u}`).join('\n')}
current-context: ${names[0] ?? ''}
users:
- name: u
`;

const file = (name: string, text: string) => ({
  file: { name, size: text.length, text: async () => text },
  path: name,
});

describe('parseContextNames', () => {
  it.each([
    ['', []],
    [kubeconfig('dev', '"prod"'), ['dev', 'prod']],
    ["contexts:\n- name: 'quoted' # note\n", ['quoted']],
    ['contexts:\n- context:\n    cluster: c\n  name: later\n', []],
    ['clusters: []\n', []],
  ])('%j gives %j', (text, names) => {
    expect(parseContextNames(text)).toEqual(names);
  });

  it('stops at the next top-level key', () => {
    expect(parseContextNames('contexts:\n- name: a\nusers:\n- name: not-a-context\n')).toEqual(['a']);
  });
});

describe('readKubeconfigFiles', () => {
  it('keeps only the kubeconfig of a folder with a picture and a dot-file', async () => {
    const found = await readKubeconfigFiles([
      file('cfg/dev.yaml', kubeconfig('dev')),
      file('cfg/logo.PNG', 'binary'),
      file('.hidden', kubeconfig('x')),
      file('notes.txt', 'hello'),
    ]);
    expect(found.map((f) => [f.relativePath, f.contexts, f.isValid, f.selected])).toEqual([
      ['cfg/dev.yaml', ['dev'], true, true],
    ]);
  });

  it('keeps one invalid file, marked invalid and not selected', async () => {
    const found = await readKubeconfigFiles([file('notes.txt', 'hello')]);
    expect(found).toMatchObject([{ isValid: false, selected: false }]);
  });

  it('skips a file that cannot be read', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const broken = { file: { name: 'a.yaml', size: 1, text: () => Promise.reject(new Error('gone')) }, path: 'a.yaml' };
    expect(await readKubeconfigFiles([broken, file('b.yaml', kubeconfig('b'))])).toHaveLength(1);
  });
});
