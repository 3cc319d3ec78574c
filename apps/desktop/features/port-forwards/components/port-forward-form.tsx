'use client';

// The start form: target kind, namespace, target name and the two ports.

import { useEffect, useMemo, useState } from 'react';
import { SelectMenu } from '@/components/ui';
import { useClusterStore } from '@/stores/cluster-store';
import {
  canStart,
  firstServicePort,
  namespaceChoices,
  startRequest,
  targetNames,
  targetPlaceholder,
  type FormState,
  type TargetKind,
} from '../lib/port-forward-form';

const KIND_OPTIONS = [
  { value: 'service', label: 'Service' },
  { value: 'pod', label: 'Pod' },
];

const fieldClass =
  'h-8 w-24 rounded-md border border-border bg-transparent px-2 font-mono text-[12px] text-foreground placeholder:text-muted focus:border-accent focus:outline-none';

function Field({ label, children }: { label: string; children: React.ReactNode }) {
  return (
    <label className="flex flex-col gap-1 text-[11px] font-medium text-muted">
      {label}
      {children}
    </label>
  );
}

export function PortForwardForm({
  namespace,
  onNamespace,
}: {
  namespace: string;
  onNamespace: (namespace: string) => void;
}) {
  const currentContext = useClusterStore((s) => s.currentContext);
  const availableNamespaces = useClusterStore((s) => s.availableNamespaces);
  const services = useClusterStore((s) => s.services);
  const pods = useClusterStore((s) => s.pods);
  const servicesLoading = useClusterStore((s) => s.isServicesLoading);
  const podsLoading = useClusterStore((s) => s.isPodsLoading);
  const error = useClusterStore((s) => s.portForwardsError);

  const [fields, setFields] = useState<Omit<FormState, 'namespace'>>({
    kind: 'service',
    name: '',
    remotePort: '',
    localPort: '',
    starting: false,
  });
  const form: FormState = { ...fields, namespace };
  const update = (patch: Partial<Omit<FormState, 'namespace'>>) => setFields((f) => ({ ...f, ...patch }));

  // A new namespace (chosen here or following the top bar) clears the target.
  const [namesOf, setNamesOf] = useState(namespace);
  if (namesOf !== namespace) {
    setNamesOf(namespace);
    setFields((f) => ({ ...f, name: '', remotePort: '' }));
  }

  // Until the diagnosis says which namespaces the identity may read, the
  // namespace the form opens on is not known, and a read of another would
  // be refused.
  const diagnosed = useClusterStore((s) => s.diagnosticResult !== null);
  useEffect(() => {
    if (!currentContext || !diagnosed) return;
    const store = useClusterStore.getState();
    void (fields.kind === 'service' ? store.loadServices(namespace) : store.loadPods(namespace));
  }, [currentContext, diagnosed, fields.kind, namespace]);

  const rows = form.kind === 'service' ? services : pods;
  const loading = form.kind === 'service' ? servicesLoading : podsLoading;
  const names = useMemo(() => targetNames(rows, form.namespace), [rows, form.namespace]);
  const namespaces = namespaceChoices(availableNamespaces, form.namespace);

  const chooseName = (name: string) => {
    if (form.kind !== 'service') return update({ name });
    const service = services.toArray().find((s) => s.name === name && s.namespace === form.namespace);
    const port = firstServicePort(service);
    update(port ? { name, remotePort: port } : { name });
  };

  const start = async () => {
    const request = startRequest(form);
    if (!request) return;
    update({ starting: true });
    const session = await useClusterStore.getState().startPortForward(request);
    update(session ? { starting: false, name: '', remotePort: '', localPort: '' } : { starting: false });
  };

  return (
    <section className="rounded-lg border border-border bg-surface p-4">
      <div className="flex flex-wrap items-end gap-3">
        <Field label="Target kind">
          <SelectMenu
            value={form.kind}
            onChange={(kind) => kind !== form.kind && update({ kind: kind as TargetKind, name: '', remotePort: '' })}
            options={KIND_OPTIONS}
            ariaLabel="Port forward target kind"
            triggerTestId="port-forward-target-kind"
          />
        </Field>
        <Field label="Namespace">
          <SelectMenu
            value={form.namespace}
            onChange={onNamespace}
            options={namespaces.map((ns) => ({ value: ns, label: ns }))}
            ariaLabel="Port forward namespace"
            searchable
            triggerTestId="port-forward-namespace"
          />
        </Field>
        <Field label={form.kind === 'service' ? 'Service name' : 'Pod name'}>
          <SelectMenu
            value={form.name}
            onChange={chooseName}
            options={names.map((name) => ({ value: name, label: name }))}
            placeholder={targetPlaceholder(form.kind, loading, names.length, form.namespace)}
            ariaLabel="Port forward target name"
            searchable={form.kind === 'service'}
            disabled={loading || names.length === 0}
            className="min-w-56"
            triggerTestId="port-forward-target"
          />
        </Field>
        <Field label="Remote port">
          <input
            inputMode="numeric"
            value={form.remotePort}
            onChange={(e) => update({ remotePort: e.target.value })}
            placeholder={form.kind === 'service' ? 'auto' : '8080'}
            data-testid="port-forward-remote-port"
            className={fieldClass}
          />
        </Field>
        <Field label="Local port">
          <input
            inputMode="numeric"
            value={form.localPort}
            onChange={(e) => update({ localPort: e.target.value })}
            placeholder="auto"
            aria-label="Local port"
            className={fieldClass}
          />
        </Field>
        <button
          type="button"
          disabled={!canStart(form)}
          onClick={() => void start()}
          data-testid="port-forward-start"
          className="h-8 rounded-md bg-accent px-3 text-[12px] font-medium text-accent-foreground hover:bg-accent-hover disabled:cursor-not-allowed disabled:opacity-50"
        >
          {form.starting ? 'Starting...' : 'Start Forward'}
        </button>
      </div>
      <p className="mt-3 text-[11px] text-muted">
        Listeners bind to 127.0.0.1 only. A service target resolves one ready endpoint pod.
      </p>
      {error ? (
        <p role="alert" className="mt-2 text-[12px] text-rose-600 dark:text-rose-400">
          {error}
        </p>
      ) : null}
    </section>
  );
}
