// Plain-language explanations of errors for the learning mode. An engine code
// that carries the API server's answer (a refusal, a conflict, a time-out)
// decides; otherwise the error's code, title and message are searched for
// tell-tale words, category by category.

export type ExplanationId =
  'forbidden' | 'unauthorized' | 'connection' | 'timeout' | 'not-found' | 'conflict' | 'tls' | 'generic';

export interface ErrorExplanation {
  id: ExplanationId;
  title: string;
  meaning: string;
  commonCauses: [string, string, string];
  nextSteps: [string, string, string];
  action?: { label: string; tabId: string; tabTitle: string };
}

export interface ExplainableError {
  code?: string;
  title?: string;
  message?: string;
}

// The engine's codes that name the class of the failure. K8S_CONNECTION_FAILED
// is left to the words: it also stands for a certificate or any other failure.
const categoryOfCode: Readonly<Record<string, ExplanationId>> = {
  K8S_FORBIDDEN: 'forbidden',
  K8S_UNAUTHORIZED: 'unauthorized',
  K8S_NOT_FOUND: 'not-found',
  K8S_CONFLICT: 'conflict',
  TIMEOUT: 'timeout',
};

// Tested in this order; the first category with a word in the text wins.
const matchers: ReadonlyArray<readonly [ExplanationId, readonly string[]]> = [
  ['forbidden', ['forbidden', 'permission denied', 'rbac', 'access denied', '403']],
  ['unauthorized', ['unauthorized', 'provide credentials']],
  [
    'connection',
    [
      'connection refused',
      'econnrefused',
      'unreachable',
      'no such host',
      'dial tcp',
      'network is unreachable',
      'connection reset',
      'connection failed',
      'offline',
    ],
  ],
  ['timeout', ['timeout', 'timed out', 'deadline exceeded', 'etimedout', 'gateway timeout', '504']],
  ['not-found', ['not found', '404', 'does not exist', 'no matches']],
  [
    'conflict',
    ['conflict', '409', 'already exists', 'resourceversion', 'precondition', 'the object has been modified'],
  ],
  ['tls', ['certificate', 'x509', 'tls', 'tls handshake']],
];

const catalogue: Record<ExplanationId, Omit<ErrorExplanation, 'id'>> = {
  forbidden: {
    title: 'The cluster understood you, but said no',
    meaning:
      'Lumavane reached the API server. The Kubernetes identity for the selected context is missing the permission needed for this action.',
    commonCauses: [
      'The kubeconfig user is not bound to a Role that grants this verb.',
      'The action is scoped to a different namespace.',
      'The resource is cluster-scoped and needs a ClusterRole binding.',
    ],
    nextSteps: [
      'Check the current identity in Permissions Checker.',
      'Test the same verb and resource there to confirm the denial.',
      'Ask for the smallest Role and binding that grants it.',
    ],
    action: { label: 'Open Permissions Checker', tabId: 'permissions', tabTitle: 'Permissions Checker' },
  },
  unauthorized: {
    title: 'The cluster did not accept your credentials',
    meaning:
      'Lumavane reached the API server, but it could not tell who you are: the credentials of the selected context were rejected before any permission was checked.',
    commonCauses: [
      'The token or client certificate in the kubeconfig has expired.',
      'The credential plugin returned a token for another cluster or none at all.',
      'The kubeconfig user was removed or its token revoked.',
    ],
    nextSteps: [
      'Log in again with the tool that issued the kubeconfig.',
      'Run Connection Diagnostics to see the authentication stage.',
      'Import a fresh kubeconfig from the cluster administrator.',
    ],
  },
  connection: {
    title: 'Lumavane cannot reach the cluster',
    meaning:
      'The network connection to the Kubernetes API server failed. This is usually an environment or access problem, not a broken workload.',
    commonCauses: [
      'The selected context points at a cluster that is stopped or unreachable.',
      'A VPN, proxy, or firewall is blocking the API endpoint.',
      'The kubeconfig server address or certificate is wrong.',
    ],
    nextSteps: [
      'Confirm the selected context is the cluster you intended.',
      'Check whether the API server is reachable outside Lumavane.',
      'Run Connection Diagnostics from the status area.',
    ],
  },
  timeout: {
    title: 'The request took too long',
    meaning: 'The API server or a dependent service did not respond before the request deadline.',
    commonCauses: [
      'The cluster API is overloaded or temporarily unavailable.',
      'The request covers a very large namespace or resource list.',
      'A proxy or network path is slow or dropping traffic.',
    ],
    nextSteps: [
      'Retry once and note whether the delay is consistent.',
      'Reduce the scope to a single namespace.',
      'Check cluster health and connection latency.',
    ],
  },
  'not-found': {
    title: 'The object or endpoint was not found',
    meaning:
      'The request reached the API server, but the named object or the API route does not exist in the selected scope.',
    commonCauses: [
      'The resource was deleted or renamed.',
      'The active namespace is different from where the object lives.',
      'The API version or resource kind is not installed in this cluster.',
    ],
    nextSteps: [
      'Confirm the namespace and context in the header.',
      'Refresh the list before trying the action again.',
      'For a CRD, check that the custom API is installed.',
    ],
  },
  conflict: {
    title: 'Someone changed this object first',
    meaning: 'The cluster rejected the write because the live object changed after Lumavane loaded it.',
    commonCauses: [
      'Another user or controller updated the resource.',
      'A second Lumavane window applied a change.',
      'The object was recreated with the same name.',
    ],
    nextSteps: [
      'Reload the resource and inspect the latest YAML.',
      'Compare your intended change with the new live state.',
      'Apply only the change you still need.',
    ],
  },
  tls: {
    title: 'The cluster certificate was not trusted',
    meaning:
      'The TLS connection was established incorrectly or the certificate does not match the API server identity.',
    commonCauses: [
      'The kubeconfig certificate authority data is stale.',
      'The API server certificate does not include the configured hostname.',
      'A corporate proxy is intercepting TLS.',
    ],
    nextSteps: [
      'Use a fresh kubeconfig from the cluster administrator.',
      'Check whether the server hostname matches the certificate.',
      'Check for a proxy that replaces TLS certificates.',
    ],
  },
  generic: {
    title: 'Something in the request failed',
    meaning:
      'Lumavane could not complete the operation. Start with the error code and the scope shown on screen, then narrow down with the evidence below.',
    commonCauses: [
      'The selected context or namespace is not the one you expected.',
      'The cluster API is temporarily unavailable.',
      'The resource is in a state that does not allow this action.',
    ],
    nextSteps: [
      'Retry after refreshing the resource.',
      'Check Events or Connection Diagnostics for a more specific message.',
      'Open the Technical Traceback if the problem repeats.',
    ],
  },
};

export function explainError({ code, title, message }: ExplainableError): ErrorExplanation {
  const byCode = code !== undefined && Object.hasOwn(categoryOfCode, code) ? categoryOfCode[code] : undefined;
  if (byCode) return { id: byCode, ...catalogue[byCode] };
  const text = [code, title, message]
    .filter((part): part is string => typeof part === 'string' && part !== '')
    .join(' ')
    .toLowerCase();
  const id = matchers.find(([, words]) => words.some((word) => text.includes(word)))?.[0] ?? 'generic';
  return { id, ...catalogue[id] };
}
