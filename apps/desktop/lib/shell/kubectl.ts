// The kubectl command lines the interface offers to copy. Pasted into a shell
// whose current context is another cluster, a bare command would act there:
// every line names the context it was shown for and, when that context lives
// in a file kubectl does not read by default, the file.

import { shellCommand } from './quote';

export interface KubectlTarget {
  context: string;
  // The kubeconfig file holding the context; absent when kubectl finds it itself.
  kubeconfig?: string;
}

export function kubectlCommand(target: KubectlTarget, ...words: Array<string | number>): string {
  const flags: string[] = [];
  if (target.context) flags.push('--context', target.context);
  if (target.kubeconfig) flags.push('--kubeconfig', target.kubeconfig);
  return shellCommand('kubectl', ...flags, ...words);
}

// A kubectl line written elsewhere (the engine's suggestions), aimed at the
// target: kubectl reads its global flags anywhere, so they go right after
// the program's name. A line that is not a kubectl command is left as it is.
export function aimKubectlLine(target: KubectlTarget, line: string): string {
  const rest = /^kubectl(?=\s|$)/.test(line) ? line.slice('kubectl'.length) : null;
  return rest === null ? line : kubectlCommand(target) + rest;
}
