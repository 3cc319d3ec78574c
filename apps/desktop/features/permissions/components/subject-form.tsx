'use client';

import { RefreshCw, UserRound } from 'lucide-react';
import { useState } from 'react';
import { useStore } from 'zustand';
import { SelectMenu } from '@/components/ui/select-menu';
import type { AccessSubject, SubjectKind } from '@/lib/engine-api';
import type { CheckerStore } from '../lib/checker-store';
import { isCurrentIdentity, parseGroups } from '../lib/permission-texts';

const kinds = [
  { value: 'ServiceAccount', label: 'Service account' },
  { value: 'User', label: 'User' },
  { value: 'Group', label: 'Group' },
];

const field = 'h-8 w-full rounded-md border bg-background px-2 text-[12px] outline-none focus:border-accent';

function Field({ label, children }: { label: string; children: React.ReactNode }) {
  return (
    <label className="flex min-w-0 flex-col gap-1 text-[11px] text-muted">
      {label}
      {children}
    </label>
  );
}

export function SubjectForm({ store }: { store: CheckerStore }) {
  const subject = useStore(store, (s) => s.subject);
  const identity = useStore(store, (s) => s.identity);
  const identityLoading = useStore(store, (s) => s.isIdentityLoading);
  const identityError = useStore(store, (s) => s.identityError);
  const loading = useStore(store, (s) => s.isLoading);
  const { loadCurrentIdentity, updateSubject, load } = store.getState();
  // The groups as typed, for as long as the subject is the one typing made.
  const [draft, setDraft] = useState<{ text: string; subject: AccessSubject } | null>(null);
  const groupsText = draft && draft.subject === subject ? draft.text : (subject.groups ?? []).join(', ');

  const edit = (next: AccessSubject, text = groupsText) => {
    updateSubject(next);
    setDraft({ text, subject: next });
  };
  const isServiceAccount = subject.kind === 'ServiceAccount';

  return (
    <section className="flex flex-col gap-3 rounded-xl border border-border bg-surface p-4">
      <header className="flex flex-wrap items-center gap-2">
        <h2 className="flex-1 text-[14px] font-semibold">Subject to inspect</h2>
        <button
          type="button"
          data-testid="permissions-identity"
          disabled={identityLoading}
          onClick={() => void loadCurrentIdentity()}
          className="inline-flex h-7 items-center gap-1.5 rounded-md border bg-surface px-2.5 text-[12px] hover:bg-surface-hover disabled:opacity-60"
        >
          {identityLoading ? <RefreshCw className="size-3.5 animate-spin" /> : <UserRound className="size-3.5" />}
          {isCurrentIdentity(subject, identity) ? 'Current identity' : 'Use my identity'}
        </button>
      </header>
      {identityError ? (
        <p data-testid="permissions-identity-error" className="text-[12px] text-amber-700 dark:text-amber-400">
          Current identity unavailable: {identityError}. Using the fallback service account.
        </p>
      ) : null}
      <div className="grid grid-cols-1 gap-3 md:grid-cols-2 xl:grid-cols-4">
        <Field label="Kind">
          <SelectMenu
            ariaLabel="Subject kind"
            value={subject.kind}
            options={kinds}
            fullWidth
            onChange={(kind) => edit({ ...subject, kind: kind as SubjectKind })}
          />
        </Field>
        <Field label="Name">
          <input
            data-testid="permissions-subject-name"
            className={field}
            value={subject.name}
            placeholder={isServiceAccount ? 'default' : 'jane@example.com'}
            onChange={(e) => edit({ ...subject, name: e.target.value })}
          />
        </Field>
        {isServiceAccount ? (
          <Field label="Namespace">
            <input
              data-testid="permissions-subject-namespace"
              className={field}
              value={subject.namespace ?? ''}
              placeholder="default"
              onChange={(e) => edit({ ...subject, namespace: e.target.value })}
            />
          </Field>
        ) : null}
        <Field label="Groups">
          <input
            data-testid="permissions-subject-groups"
            className={field}
            value={groupsText}
            placeholder="optional, comma separated"
            onChange={(e) => edit({ ...subject, groups: parseGroups(e.target.value) }, e.target.value)}
          />
        </Field>
      </div>
      <div className="flex flex-wrap items-center gap-3">
        <button
          type="button"
          data-testid="permissions-load"
          disabled={loading || subject.name.trim() === ''}
          onClick={() => void load()}
          className="inline-flex h-8 items-center gap-1.5 rounded-md bg-accent px-3 text-[12px] font-medium text-accent-foreground hover:bg-accent-hover disabled:opacity-60"
        >
          {loading ? 'Loading permissions...' : 'Load permissions'}
        </button>
        <span className="text-[11px] text-muted">Service accounts automatically inherit system groups.</span>
      </div>
    </section>
  );
}
