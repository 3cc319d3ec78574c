export interface TourStep {
  // A selector of an element of the page.
  target: string;
  title: string;
  body: string;
}

export interface GuidedTour {
  id: string;
  pageId: string;
  title: string;
  description: string;
  steps: readonly TourStep[];
}

const tour = (name: string) => `[data-tour="${name}"]`;
const testId = (name: string) => `[data-testid="${name}"]`;

export const guidedTours: readonly GuidedTour[] = [
  {
    id: 'overview-tour',
    pageId: 'overview',
    title: 'Cluster overview tour',
    description: 'A three-step walkthrough of the health signals that matter first.',
    steps: [
      {
        target: tour('overview-header'),
        title: 'Check which cluster you are viewing',
        body: 'The header names the cluster and its version. Make sure it is the cluster you mean before you change anything.',
      },
      {
        target: tour('overview-metrics'),
        title: 'Read the health cards',
        body: 'The cards summarise Nodes, workloads, Pods and resource pressure. Warning colours and surprising counts deserve a look before you open single resources.',
      },
      {
        target: tour('overview-nodes'),
        title: 'Inspect the Nodes',
        body: 'Each node lends its capacity to the cluster. A node that is not ready, or one under pressure, explains Pods that cannot be scheduled.',
      },
    ],
  },
  {
    id: 'pods-tour',
    pageId: 'pods',
    title: 'Pods page tour',
    description: 'Find a Pod, narrow the list, and open the right evidence.',
    steps: [
      {
        target: tour('pods-search'),
        title: 'Find the Pod you need',
        body: 'Type part of a name, namespace or node. The list narrows as you type.',
      },
      {
        target: tour('pods-filters'),
        title: 'Filter by what is going wrong',
        body: 'The pills count Pods by health. Failing and pending are where problems usually are.',
      },
      {
        target: tour('pods-table'),
        title: 'Open a row to inspect it',
        body: 'Click a Pod to see its containers, conditions, events and YAML, or use its menu for logs and a shell.',
      },
    ],
  },
  {
    id: 'deployments-tour',
    pageId: 'deployments',
    title: 'Deployments page tour',
    description: 'Understand desired replicas, rollout state, and Pod ownership.',
    steps: [
      {
        target: tour('deployments-search'),
        title: 'Find a Deployment',
        body: 'Search by name or namespace to find the application you care about.',
      },
      {
        target: tour('deployments-filters'),
        title: 'Read the rollout state',
        body: 'The pills group Deployments by rollout health. A rollout that stays progressing needs a look at its new Pods.',
      },
      {
        target: tour('deployments-table'),
        title: 'Compare ready and desired',
        body: 'Ready below desired means some copies are not up. Open a row to see its Pods and conditions.',
      },
    ],
  },
  {
    id: 'services-tour',
    pageId: 'services',
    title: 'Services page tour',
    description: 'Follow a Service from its selector to its ready endpoints.',
    steps: [
      {
        target: testId('services-search'),
        title: 'Find a Service',
        body: 'Search by name or namespace; the Service name is also its address inside the cluster.',
      },
      {
        target: tour('services-filters'),
        title: 'Filter by exposure type',
        body: 'ClusterIP stays inside the cluster; NodePort and LoadBalancer reach outside it.',
      },
      {
        target: tour('services-table'),
        title: 'Check ready endpoints',
        body: 'A Service without ready endpoints sends traffic nowhere. Diagnose it from its row.',
      },
    ],
  },
  {
    id: 'configmaps-tour',
    pageId: 'configmaps',
    title: 'ConfigMaps page tour',
    description: 'Inspect non-secret configuration without changing Pods by accident.',
    steps: [
      {
        target: testId('configmaps-search'),
        title: 'Find configuration',
        body: 'Search by name or namespace. Opening a ConfigMap never changes the Pods that read it.',
      },
      {
        target: tour('configmaps-filters'),
        title: 'Check immutability',
        body: 'Immutable ConfigMaps cannot be edited, only replaced, which protects running Pods from surprise changes.',
      },
      {
        target: tour('configmaps-table'),
        title: 'Open a ConfigMap',
        body: 'Click a row to read its keys; edits are checked by the server before they are applied.',
      },
    ],
  },
  {
    id: 'permissions-tour',
    pageId: 'permissions',
    title: 'Permissions page tour',
    description: 'Turn an RBAC denial into a precise, minimal access request.',
    steps: [
      {
        target: `${testId('permissions-view')} header`,
        title: 'Confirm the cluster identity',
        body: 'The header shows who you are on this cluster. Answers are about that identity unless you choose another subject.',
      },
      {
        target: testId('permission-subject-form'),
        title: 'Choose who is being checked',
        body: 'Check yourself, another user, a group or a service account.',
      },
      {
        target: testId('permission-check-form'),
        title: 'Ask one precise question',
        body: 'Enter a verb, a resource and a namespace. The answer names the binding that allows it, or says none does.',
      },
    ],
  },
];

export const tourById = (id: string | null) => guidedTours.find((t) => t.id === id);
export const tourForPage = (pageId: string) => guidedTours.find((t) => t.pageId === pageId);
