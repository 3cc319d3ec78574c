import { act, cleanup, fireEvent, render, renderHook, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('@/lib/ipc', async () => {
  const fake = (await import('@/stores/cluster/testing/fake-transport')).fakeIpc;
  return { ...fake, FORBIDDEN_EVENT: 'lumavane:forbidden' };
});
vi.mock('sonner', () => ({
  toast: { success: vi.fn(), error: vi.fn(), info: vi.fn(), warning: vi.fn(), dismiss: vi.fn() },
}));

import { toast } from 'sonner';
import { TooltipProvider } from '@/components/ui';
import { initialClusterFields, useClusterStore } from '@/stores/cluster-store';
import { answer, callsOf, fail, resetFakeTransport, settle } from '@/stores/cluster/testing/fake-transport';
import { usePermissionsStore } from '@/stores/permissions-store';
import { useTabStore } from '@/stores/tab-store';
import { PermissionsView } from './components/permissions-view';
import { useForbiddenHandoff } from './lib/use-forbidden-handoff';

const effective = (over: Record<string, unknown> = {}) => ({
  subject: { kind: 'User', name: 'restricted', groups: ['system:authenticated'] },
  clusterRules: [],
  namespaceRules: [],
  namespaces: [],
  bindings: [],
  warnings: [],
  generatedAt: '2026-01-01T10:00:00Z',
  ...over,
});

const view = () =>
  render(
    <TooltipProvider>
      <PermissionsView />
    </TooltipProvider>,
  );

beforeEach(() => {
  resetFakeTransport();
  vi.clearAllMocks();
  usePermissionsStore.setState({ pendingOperation: null, pendingContext: '' });
  useClusterStore.setState({ ...initialClusterFields(), currentContext: 'kind', currentNamespace: 'all' });
});

afterEach(cleanup);

describe('opening the checker', () => {
  it("falls back to the namespace's default service account when the identity cannot be read", async () => {
    fail('access.currentIdentity', 'selfsubjectreviews is forbidden');
    answer('access.effective', effective());
    view();
    await act(settle);
    expect(screen.queryByTestId('permissions-incomplete')).toBeNull();
    expect(callsOf('access.effective')).toEqual([
      {
        contextName: 'kind',
        subject: { kind: 'ServiceAccount', name: 'default', namespace: 'default' },
        namespace: 'default',
      },
    ]);
    expect(screen.getByTestId('permissions-identity-error').textContent).toBe(
      'Current identity unavailable: selfsubjectreviews is forbidden. Using the fallback service account.',
    );
  });

  it('tells a user who may not read every RBAC kind that the answer is partial', async () => {
    answer('access.currentIdentity', { name: 'restricted', groups: ['system:authenticated'] });
    answer(
      'access.effective',
      effective({ warnings: ['Could not list ClusterRoleBindings, so this answer may be incomplete: forbidden'] }),
    );
    view();
    await act(settle);
    expect(screen.getByTestId('permissions-identity').textContent).toBe('Current identity');
    const warnings = screen.getByTestId('permissions-warnings').textContent;
    expect(warnings).toContain('Evaluation warnings');
    expect(warnings).toContain('Could not list ClusterRoleBindings, so this answer may be incomplete: forbidden');
    expect(screen.getByTestId('permissions-effective').textContent).toContain('User restricted');
    // No list left empty by the partial answer reads as a clean "none".
    const panel = screen.getByTestId('permissions-effective');
    expect(panel.textContent).toContain('No matching RBAC bindings.');
    expect(screen.getAllByTestId('permissions-incomplete')).toHaveLength(4);
  });

  it("shows the cluster's own rules and review for the current identity", async () => {
    const kind = { cluster: 'kind', server: 'https://kind.example:6443', provider: 'kind', authType: 'token' };
    useClusterStore.setState({
      availableContexts: [{ ...kind, name: 'kind', namespace: 'team', status: 'connected', latencyMs: 1 }],
    });
    answer('access.currentIdentity', { name: 'restricted', groups: ['testers', 'system:authenticated'] });
    answer(
      'access.effective',
      effective({
        serverRules: {
          namespace: 'team',
          rules: [
            { verbs: ['get', 'list'], apiGroups: [''], resources: ['pods'], resourceNames: [], nonResourceURLs: [] },
            { verbs: ['get'], apiGroups: [], resources: [], resourceNames: [], nonResourceURLs: ['/healthz'] },
          ],
          incomplete: false,
        },
      }),
    );
    answer('access.explain', {
      allowed: true,
      reason: 'sar_allowed',
      summary: 'The Kubernetes authorizer allowed this operation.',
      matchedRules: [],
      matchedBindings: [],
      sar: {
        allowed: true,
        authoritative: true,
        reason: 'RBAC: allowed by RoleBinding "r/team"',
        kind: 'SelfSubjectAccessReview',
      },
      warnings: [],
    });
    view();
    await act(settle);
    // "all" is selected: the context's own namespace is where it is asked.
    expect(callsOf('access.effective')[0]).toMatchObject({ namespace: 'team' });
    const rules = screen.getByTestId('permissions-server-rules');
    expect(rules.textContent).toContain('Rules the cluster reports for this identity in team');
    expect(screen.getAllByTestId('permissions-server-rule-row').map((r) => r.textContent)).toEqual([
      'get, listpodsgroups: core',
      'get/healthznon-resource URLs',
    ]);
    fireEvent.click(screen.getByTestId('permissions-check'));
    await act(settle);
    const decision = screen.getByTestId('permissions-decision').textContent;
    expect(decision).toContain('Operation allowed');
    expect(decision).toContain('SelfSubjectAccessReview');
    expect(decision).toContain('Asked by the current identity about itself.');
    expect(decision).toContain('RBAC: allowed by RoleBinding "r/team"');
  });

  it('without a context calls nothing and says so', async () => {
    useClusterStore.setState({ currentContext: '' });
    view();
    await act(settle);
    expect(callsOf('access.currentIdentity')).toEqual([]);
    fireEvent.click(screen.getByTestId('permissions-load'));
    await act(settle);
    expect(screen.getByRole('alert').textContent).toContain('No Kubernetes context is selected.');
  });
});

describe('the decision', () => {
  const decide = async (decision: Record<string, unknown>) => {
    answer('access.currentIdentity', { name: 'jane', groups: [] });
    answer('access.effective', effective());
    answer('access.explain', { matchedRules: [], matchedBindings: [], warnings: [], ...decision });
    view();
    await act(settle);
    fireEvent.click(screen.getByTestId('permissions-check'));
    await act(settle);
    return screen.getByTestId('permissions-decision');
  };

  it('that cannot be told is neither allowed nor denied, and says what was refused', async () => {
    const panel = await decide({
      reason: 'cannot_read_rbac',
      summary: 'Cannot tell whether User bob can get pods in namespace "team".',
      refused: ['ClusterRoleBindings: forbidden', 'SubjectAccessReview: forbidden'],
    });
    expect(panel.textContent).toContain('Cannot tell');
    expect(panel.textContent).not.toContain('denied');
    expect(panel.textContent).not.toContain('Operation allowed');
    expect(
      Array.from(screen.getByTestId('permissions-refused').querySelectorAll('.font-mono')).map((e) => e.textContent),
    ).toEqual(['ClusterRoleBindings: forbidden', 'SubjectAccessReview: forbidden']);
    expect(screen.queryByTestId('permissions-missing-rule')).toBeNull();
  });

  it('that is denied names the rule a role would need', async () => {
    const panel = await decide({
      allowed: false,
      reason: 'no_matching_rule',
      summary: 'User jane has bindings, but no rule grants get on secrets.',
      missingRule: { verbs: ['get'], apiGroups: [''], resources: ['secrets'], resourceNames: [], nonResourceURLs: [] },
    });
    expect(panel.textContent).toContain('Operation denied');
    expect(screen.getByTestId('permissions-missing-rule-row').textContent).toBe('getsecretsgroups: core');
    expect(screen.queryByTestId('permissions-refused')).toBeNull();
  });
});

describe('editing the subject', () => {
  it('keeps the groups as typed, clears both panels and fetches nothing until asked', async () => {
    answer('access.currentIdentity', { name: 'jane', groups: [] });
    answer('access.effective', effective());
    view();
    await act(settle);
    expect(screen.queryByTestId('permissions-effective')).toBeTruthy();
    const groups = screen.getByTestId('permissions-subject-groups') as HTMLInputElement;
    fireEvent.change(groups, { target: { value: 'dev, ops,' } });
    expect(groups.value).toBe('dev, ops,');
    expect(screen.queryByTestId('permissions-effective')).toBeNull();
    expect(callsOf('access.effective')).toHaveLength(1);
    fireEvent.click(screen.getByTestId('permissions-load'));
    await act(settle);
    expect(callsOf('access.effective')[1]).toEqual({
      contextName: 'kind',
      subject: { kind: 'User', name: 'jane', groups: ['dev', 'ops'] },
      namespace: 'default',
    });
  });
});

describe('the hand-off from a refused call', () => {
  it('offers each refused call once per context, however often it is refused', () => {
    renderHook(() => useForbiddenHandoff());
    const refuse = (method: string, namespace: string) =>
      act(() => {
        window.dispatchEvent(
          new CustomEvent('lumavane:forbidden', {
            detail: {
              method,
              params: { contextName: useClusterStore.getState().currentContext, namespace },
              code: 'K8S_FORBIDDEN',
              message: 'no',
            },
          }),
        );
      });
    refuse('secrets.list', 'prod');
    refuse('secrets.list', 'prod');
    expect(toast.error).toHaveBeenCalledTimes(1);
    refuse('secrets.list', 'dev');
    expect(toast.error).toHaveBeenCalledTimes(2);
    useClusterStore.setState({ currentContext: 'other' });
    refuse('secrets.list', 'prod');
    expect(toast.error).toHaveBeenCalledTimes(3);
  });

  it('offers "Why denied?", which fills the checker with the operation; the check runs on request', async () => {
    renderHook(() => useForbiddenHandoff());
    act(() => {
      window.dispatchEvent(
        new CustomEvent('lumavane:forbidden', {
          detail: {
            method: 'secrets.list',
            params: { contextName: 'kind', namespace: 'prod' },
            code: 'K8S_FORBIDDEN',
            message: 'no',
          },
        }),
      );
    });
    expect(toast.error).toHaveBeenCalledWith(
      'Permission denied',
      // One id for every refusal, so a burst shows one notice.
      expect.objectContaining({
        id: 'permission-denied',
        description:
          'Refused in kind: list secrets in namespace "prod". Lumavane can explain which RBAC rule is missing.',
        duration: 12_000,
      }),
    );
    const options = vi.mocked(toast.error).mock.calls[0]![1] as { action: { label: string; onClick: () => void } };
    expect(options.action.label).toBe('Why denied?');
    act(() => options.action.onClick());
    expect(useTabStore.getState().activeTabId).toBe('permissions');

    fail('access.currentIdentity', 'forbidden');
    answer('access.effective', effective());
    answer('access.explain', {
      allowed: false,
      reason: 'no-matching-rule',
      summary: 'No rule grants list on secrets.',
      matchedRules: [],
      matchedBindings: [],
      warnings: [],
    });
    view();
    await act(settle);
    expect(screen.getByTestId('permissions-prefilled')).toBeTruthy();
    expect((screen.getByTestId('permissions-op-namespace') as HTMLInputElement).value).toBe('prod');
    expect((screen.getByTestId('permissions-op-resource') as HTMLInputElement).value).toBe('secrets');
    expect(callsOf('access.explain')).toEqual([]);

    fireEvent.click(screen.getByTestId('permissions-check'));
    await act(settle);
    expect(callsOf('access.explain')[0]).toMatchObject({
      operation: { namespace: 'prod', verb: 'list', resource: 'secrets', clusterScoped: false },
    });
    expect(screen.getByTestId('permissions-decision').textContent).toContain('Operation denied');
  });

  it('keeps a refusal to its context: a switch takes the notice away, a late refusal is not offered', async () => {
    renderHook(() => useForbiddenHandoff());
    const refuse = (context: string) =>
      act(() => {
        window.dispatchEvent(
          new CustomEvent('lumavane:forbidden', {
            detail: {
              method: 'pods.list',
              params: { contextName: context, namespace: 'default' },
              code: 'K8S_FORBIDDEN',
              message: 'no',
            },
          }),
        );
      });
    refuse('kind');
    expect(toast.error).toHaveBeenCalledTimes(1);
    const options = vi.mocked(toast.error).mock.calls[0]![1] as { action: { label: string; onClick: () => void } };
    act(() => useClusterStore.setState({ currentContext: 'viewer' }));
    expect(toast.dismiss).toHaveBeenCalledWith('permission-denied');
    // The refusal of the context left, answered after the switch.
    refuse('kind');
    expect(toast.error).toHaveBeenCalledTimes(1);

    // A click on a notice still shown carries the refused context: the
    // checker of another context does not take it.
    act(() => options.action.onClick());
    answer('access.currentIdentity', { name: 'viewer' });
    answer('access.effective', effective());
    view();
    await act(settle);
    expect(screen.queryByTestId('permissions-prefilled')).toBeNull();
    cleanup();
    act(() => useClusterStore.setState({ currentContext: 'kind' }));
    answer('access.currentIdentity', { name: 'restricted' });
    answer('access.effective', effective());
    view();
    await act(settle);
    expect(screen.getByTestId('permissions-prefilled')).toBeTruthy();
    expect((screen.getByTestId('permissions-op-namespace') as HTMLInputElement).value).toBe('default');
  });

  it('shows nothing for a refusal that names no RBAC operation', () => {
    renderHook(() => useForbiddenHandoff());
    act(() => {
      window.dispatchEvent(
        new CustomEvent('lumavane:forbidden', {
          detail: { method: 'networking.counts', params: {}, code: 'K8S_FORBIDDEN', message: 'no' },
        }),
      );
    });
    expect(toast.error).not.toHaveBeenCalled();
  });
});
