'use client';

import { parseContextNames } from '../lib/kubeconfig-text';
import { useImportDialog } from '../lib/import-dialog-store';

const PLACEHOLDER = `apiVersion: v1
kind: Config
clusters:
- name: my-cluster
  cluster:
    server: https://<api-server-address>:6443
contexts:
- name: my-context
  context: {cluster: my-cluster, user: me}
current-context: my-context
users:
- name: me
  user: {token: ...}`;

export function PasteTab() {
  const rawYaml = useImportDialog((s) => s.rawYaml);
  const clusterName = useImportDialog((s) => s.clusterName);
  const set = useImportDialog((s) => s.set);
  const names = parseContextNames(rawYaml);
  return (
    <div className="flex flex-col gap-3">
      <div className="flex items-center justify-between text-[12px]">
        <label htmlFor="kubeconfig-paste" className="font-medium">
          Paste raw Kubeconfig YAML:
        </label>
        {names.length > 0 ? (
          <span className="text-emerald-500">{names.length} cluster context(s) recognized</span>
        ) : null}
      </div>
      <textarea
        id="kubeconfig-paste"
        data-testid="kubeconfig-paste-input"
        rows={10}
        value={rawYaml}
        onChange={(e) => set({ rawYaml: e.target.value })}
        placeholder={PLACEHOLDER}
        spellCheck={false}
        className="w-full resize-none rounded-md border bg-background p-2 font-mono text-[11px] outline-none focus:border-accent"
      />
      <label className="flex flex-col gap-1 text-[12px]">
        <span className="text-muted">Cluster Alias (Optional)</span>
        <input
          data-testid="kubeconfig-paste-alias"
          value={clusterName}
          onChange={(e) => set({ clusterName: e.target.value })}
          className="h-8 rounded-md border bg-background px-2 outline-none focus:border-accent"
        />
      </label>
    </div>
  );
}
