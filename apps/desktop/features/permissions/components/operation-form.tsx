'use client';

import { RefreshCw, ShieldQuestion } from 'lucide-react';
import { useState, type FormEvent } from 'react';
import { Checkbox } from '@/components/ui/checkbox';
import { SelectMenu } from '@/components/ui/select-menu';
import type { AccessOperation } from '@/lib/engine-api';
import type { PendingOperation } from '@/stores/permissions-store';
import {
  blankForm,
  canCheck,
  checkVerbs,
  formFromOperation,
  operationOf,
  type OperationForm as Form,
} from '../lib/permission-texts';

const verbOptions = checkVerbs.map((v) => ({ value: v, label: v }));
const input =
  'h-8 w-full rounded-md border bg-background px-2 font-mono text-[12px] outline-none focus:border-accent disabled:opacity-50';

type TextKey = 'namespace' | 'resource' | 'apiGroup' | 'subresource' | 'resourceName' | 'nonResourceURL';
const textFields: Array<{ key: Exclude<TextKey, 'namespace'>; label: string; placeholder: string }> = [
  { key: 'resource', label: 'Resource', placeholder: 'pods' },
  { key: 'apiGroup', label: 'API group', placeholder: 'core API (blank)' },
  { key: 'subresource', label: 'Subresource', placeholder: 'optional, e.g. logs' },
  { key: 'resourceName', label: 'Resource name', placeholder: 'optional, e.g. my-pod' },
  { key: 'nonResourceURL', label: 'Non-resource URL', placeholder: 'optional, e.g. /healthz' },
];

const formFor = (initial: PendingOperation | null, namespace: string) =>
  initial ? formFromOperation(initial, namespace) : blankForm(namespace);

export interface OperationFormProps {
  defaultNamespace: string;
  initialOperation: PendingOperation | null;
  isChecking: boolean;
  onCheck: (operation: AccessOperation) => void;
}

export function OperationForm({ defaultNamespace, initialOperation, isChecking, onCheck }: OperationFormProps) {
  const [form, setForm] = useState<Form>(() => formFor(initialOperation, defaultNamespace));
  const [seen, setSeen] = useState({ namespace: defaultNamespace, operation: initialOperation });
  // A new default namespace moves the namespace field; with a handed-over
  // operation the whole form is filled from it again.
  if (seen.namespace !== defaultNamespace || seen.operation !== initialOperation) {
    setSeen({ namespace: defaultNamespace, operation: initialOperation });
    setForm((f) =>
      initialOperation ? formFromOperation(initialOperation, defaultNamespace) : { ...f, namespace: defaultNamespace },
    );
  }
  const change = (update: Partial<Form>) => setForm((f) => ({ ...f, ...update }));
  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (!isChecking && canCheck(form)) onCheck(operationOf(form));
  };

  return (
    <form
      data-testid="permissions-operation-form"
      onSubmit={submit}
      className="flex flex-col gap-3 rounded-xl border border-border bg-surface p-4"
    >
      <header>
        <h2 className="text-[14px] font-semibold">Check an operation</h2>
        <p className="text-[12px] text-muted">
          Evaluates RBAC locally, then asks the cluster: about your own identity with a SelfSubjectAccessReview, about
          anyone else with a SubjectAccessReview when permitted.
        </p>
      </header>
      <div className="grid grid-cols-1 gap-3 md:grid-cols-2 xl:grid-cols-4">
        <label className="flex flex-col gap-1 text-[11px] text-muted">
          Namespace
          <input
            data-testid="permissions-op-namespace"
            className={input}
            placeholder="default"
            disabled={form.clusterScoped}
            value={form.namespace}
            onChange={(e) => change({ namespace: e.target.value })}
          />
        </label>
        {/* Not a label: a click on an option inside one would be passed on to
            the trigger and open the menu again, over the fields below. */}
        <div className="flex flex-col gap-1 text-[11px] text-muted">
          <span aria-hidden>Verb</span>
          <SelectMenu
            ariaLabel="Permission check verb"
            value={form.verb}
            options={verbOptions}
            fullWidth
            onChange={(verb) => change({ verb })}
          />
        </div>
        {textFields.map(({ key, label, placeholder }) => (
          <label key={key} className="flex flex-col gap-1 text-[11px] text-muted">
            {label}
            <input
              data-testid={`permissions-op-${key}`}
              className={input}
              placeholder={placeholder}
              value={form[key]}
              onChange={(e) => change({ [key]: e.target.value })}
            />
          </label>
        ))}
      </div>
      <div className="flex flex-wrap items-center gap-4">
        <label className="flex items-center gap-2 text-[12px]">
          <Checkbox
            data-testid="permissions-op-cluster-scoped"
            checked={form.clusterScoped}
            onChange={(e) => change({ clusterScoped: e.target.checked })}
          />
          Cluster-scoped request
        </label>
        <button
          type="submit"
          data-testid="permissions-check"
          disabled={isChecking || !canCheck(form)}
          className="ml-auto inline-flex h-8 items-center gap-1.5 rounded-md bg-accent px-3 text-[12px] font-medium text-accent-foreground hover:bg-accent-hover disabled:opacity-60"
        >
          {isChecking ? <RefreshCw className="size-3.5 animate-spin" /> : <ShieldQuestion className="size-3.5" />}
          {isChecking ? 'Checking...' : 'Check access'}
        </button>
      </div>
    </form>
  );
}
