export interface PageGuide {
  title: string;
  beginner: string;
  intermediate: string;
  advanced: string;
  command?: string;
  pathId: string;
  lessonId?: string;
}

// What each page shows, at three depths: where to look first, the signals to
// compare, and how the data is gathered and where it stops.
export const pageGuides: Readonly<Record<string, PageGuide>> = {
  overview: {
    title: 'Cluster Overview',
    beginner:
      'This page is the health summary of the cluster you are connected to. Start with the warnings and any unhealthy Pods; look at the Nodes only when workloads cannot be scheduled.',
    intermediate:
      'Compare running against pending and failing Pods, and node readiness against node count. Warning events that repeat usually point at the same broken workload.',
    advanced:
      'The figures come from one overview read of nodes, Pods, workloads and recent warning events, refreshed on your auto-refresh interval; usage figures need the metrics API and stay empty without it.',
    command: 'kubectl get nodes && kubectl get pods -A',
    pathId: 'first-steps',
    lessonId: 'what-is-a-cluster',
  },
  fleet: {
    title: 'All Clusters',
    beginner:
      'Every cluster in your kubeconfig files side by side. A cluster marked offline could not be reached; the others show their health at a glance.',
    intermediate:
      'Compare node readiness and failing Pods across clusters, and read the reason of an offline or degraded cluster before switching to it.',
    advanced:
      'Each cluster is read at the same time with a time limit of its own, so one slow cluster cannot hold up the others; answers are kept for a short while and refreshed on demand.',
    pathId: 'first-steps',
    lessonId: 'contexts-and-namespaces',
  },
  gitops: {
    title: 'GitOps Drift',
    beginner:
      'Pick a folder of manifests and see which objects in the cluster match them, differ from them or are missing.',
    intermediate:
      'Start with missing and changed rows: they are where the cluster no longer matches what you keep. Unparsable files are listed so nothing is skipped silently.',
    advanced:
      'Manifests are compared field by field after the fields the server adds are set aside; Secrets are never read back from the cluster, so their contents never show here.',
    pathId: 'first-steps',
    lessonId: 'everything-is-a-resource',
  },
  pods: {
    title: 'Pods',
    beginner:
      'Every Pod is a running copy of an application. Look for red status words and growing restart counts first; click a row to see its details.',
    intermediate:
      'Filter by failing or pending, compare ready containers with the total, and open the events and logs of a Pod that keeps restarting.',
    advanced:
      'The list follows the cluster live through a watch, so rows change as the cluster changes; health is derived from the phase, container states and readiness, not from the phase alone.',
    command: 'kubectl get pods -A -o wide',
    pathId: 'workloads',
    lessonId: 'pods-run-containers',
  },
  deployments: {
    title: 'Deployments',
    beginner:
      'A Deployment keeps a number of identical Pods running. When ready is lower than desired, some copies are not up yet.',
    intermediate:
      'Watch ready against desired and the rollout state; a rollout that stays progressing usually has new Pods failing their readiness checks.',
    advanced:
      'Each Deployment owns ReplicaSets, one per template version; scaling and restarts change the Deployment and let its controller roll Pods within maxSurge and maxUnavailable.',
    command: 'kubectl get deployments -A',
    pathId: 'workloads',
    lessonId: 'deployments-keep-pods-alive',
  },
  replicasets: {
    title: 'ReplicaSets',
    beginner:
      'ReplicaSets keep a number of Pods of one version running. Most are managed by a Deployment; old ones stay at zero so you can roll back.',
    intermediate:
      'Look at the owner column: change the Deployment, not its ReplicaSets, or the Deployment will undo your change.',
    advanced:
      'A ReplicaSet matches Pods by its selector and the pod-template-hash label, which is how Deployments keep versions apart.',
    pathId: 'workloads',
    lessonId: 'deployments-keep-pods-alive',
  },
  statefulsets: {
    title: 'StatefulSets',
    beginner: 'StatefulSets run Pods that keep their names and their own storage, such as databases.',
    intermediate:
      'Compare ready with desired replicas and check the claims of each replica; Pods start and stop in order, one at a time by default.',
    advanced:
      'Each replica gets a claim from the volume template; the retention policy decides whether claims go when the StatefulSet is scaled down or deleted.',
    pathId: 'config-storage',
    lessonId: 'persistent-storage',
  },
  daemonsets: {
    title: 'DaemonSets',
    beginner: 'A DaemonSet runs one copy of a Pod on every node, for agents such as log collectors or network plugins.',
    intermediate:
      'Compare the desired count with the nodes: a lower number of ready Pods means some nodes lack the agent.',
    advanced:
      'Node selectors, affinity and taints decide which nodes count; updates roll node by node within maxUnavailable.',
    pathId: 'workloads',
    lessonId: 'deployments-keep-pods-alive',
  },
  jobs: {
    title: 'Jobs and CronJobs',
    beginner:
      'Jobs run a task until it finishes; CronJobs start Jobs on a schedule. A failed Job keeps its Pods so you can read their logs.',
    intermediate:
      'Check completions and failures of Jobs and the last schedule time of CronJobs; a suspended CronJob starts nothing.',
    advanced:
      'The concurrency policy decides whether runs may overlap; the history limits decide how many finished Jobs are kept.',
    pathId: 'workloads',
    lessonId: 'read-logs-and-events',
  },
  services: {
    title: 'Services',
    beginner:
      'A Service gives a group of Pods one stable address. Check that each Service has ready endpoints behind it.',
    intermediate:
      'Compare the selector with the Pod labels and the port with the container port; no ready endpoints means traffic goes nowhere.',
    advanced:
      'Service addresses are virtual: the network plugin or kube-proxy turns them into Pod connections, so a Service can look fine while its Pods refuse the port.',
    command: 'kubectl get services -A',
    pathId: 'networking',
    lessonId: 'services-give-one-address',
  },
  endpoints: {
    title: 'Endpoints',
    beginner:
      'Endpoints list the Pods that really answer for a Service. An empty list means no Pod is ready behind it.',
    intermediate: 'Compare ready and not-ready addresses; not-ready ones are failing their readiness probe.',
    advanced:
      'Endpoints are maintained from the Pods that match a Service selector; large Services are split into EndpointSlices.',
    command: 'kubectl get endpoints -A',
    pathId: 'networking',
    lessonId: 'endpoints-show-who-is-behind',
  },
  ingresses: {
    title: 'Ingresses and Gateways',
    beginner: 'These rules bring web traffic from outside to your Services by host name and path.',
    intermediate: 'Follow each host and path to its backend Service, and check the certificate state of TLS hosts.',
    advanced:
      'Ingresses need an ingress controller; the Gateway API separates gateways from routes, and a route only works once its gateway accepts it.',
    command: 'kubectl get ingress -A',
    pathId: 'networking',
    lessonId: 'ingress-and-gateway',
  },
  networkpolicies: {
    title: 'Network Policies',
    beginner: 'Network policies say which Pods may talk to which. Without any, every Pod can reach every other.',
    intermediate:
      'Read the Pod selector first, then the ingress and egress rules; a policy that selects a Pod denies everything it does not allow.',
    advanced: 'Policies are enforced by the network plugin; a plugin that does not support them ignores them silently.',
    pathId: 'networking',
    lessonId: 'services-give-one-address',
  },
  portforwards: {
    title: 'Port Forwards',
    beginner: 'A port forward is a private tunnel from your computer to a Pod. Only you can reach it.',
    intermediate: 'Watch the bytes in and out and the state; a stopped forward shows the reason it stopped.',
    advanced:
      'The tunnel runs through the API server to the Pod, needs the pods/portforward permission and ends when the Pod goes away.',
    command: 'kubectl port-forward service/<name> 8080:80 -n <namespace>',
    pathId: 'networking',
    lessonId: 'port-forward-private-tunnel',
  },
  cilium: {
    title: 'Network Observability',
    beginner: 'This page shows which network plugin the cluster uses and, with Cilium, the traffic between Pods.',
    intermediate: 'Look for dropped flows and the policies behind them, and compare endpoint counts with your Pods.',
    advanced:
      'Flows come from the Hubble relay through a port forward; without Cilium or its relay the page says what is missing.',
    pathId: 'networking',
    lessonId: 'services-give-one-address',
  },
  configmaps: {
    title: 'ConfigMaps',
    beginner: 'ConfigMaps hold ordinary settings that Pods read. Opening one never changes a Pod.',
    intermediate:
      'Check which keys exist and whether the map is immutable; Pods read environment values only when they start.',
    advanced: 'Mounted maps update in running Pods after a delay; immutable maps cannot be edited, only replaced.',
    command: 'kubectl get configmaps -A',
    pathId: 'config-storage',
    lessonId: 'configmaps-are-settings',
  },
  secrets: {
    title: 'Secrets',
    beginner: 'Secrets hold passwords and keys. Their values stay hidden until you ask to reveal them.',
    intermediate: 'Check the type and the keys without revealing values, and who may read Secrets in the namespace.',
    advanced:
      'Values are base64-encoded, not encrypted; anyone who may create Pods in a namespace can usually read its Secrets.',
    command: 'kubectl get secrets -A',
    pathId: 'config-storage',
    lessonId: 'secrets-are-sensitive',
  },
  persistentvolumes: {
    title: 'Persistent Volumes',
    beginner: 'Persistent volumes are storage that outlives Pods. Bound means a claim is using it.',
    intermediate: 'Compare capacity and access modes with the claims, and check the reclaim policy before deleting.',
    advanced:
      'Volumes are created on demand by a storage class provisioner or by hand; Delete as reclaim policy removes the data with the claim.',
    command: 'kubectl get pv,pvc -A',
    pathId: 'config-storage',
    lessonId: 'persistent-storage',
  },
  storageclasses: {
    title: 'Storage Classes',
    beginner: 'Storage classes are the kinds of storage the cluster can create for you.',
    intermediate:
      'Check which class is the default and whether volumes may grow; claims without a class get the default.',
    advanced:
      'The binding mode decides whether a volume is made at once or when the first Pod is scheduled, which matters for zones.',
    command: 'kubectl get storageclasses',
    pathId: 'config-storage',
    lessonId: 'persistent-storage',
  },
  serviceaccounts: {
    title: 'Service Accounts',
    beginner: 'Service accounts are the identities Pods use to talk to the cluster.',
    intermediate: 'Check which accounts mount their token automatically and which bindings give them access.',
    advanced:
      'Tokens are short-lived and projected into Pods; turning automount off for accounts that never call the API removes a credential.',
    command: 'kubectl get serviceaccounts -A',
    pathId: 'access',
    lessonId: 'know-your-identity',
  },
  rbac: {
    title: 'Roles and Bindings',
    beginner: 'Roles list what may be done; bindings give a role to people, groups or service accounts.',
    intermediate: 'Follow a binding to its role and read the verbs and resources of its rules.',
    advanced: 'Access only adds up across bindings; aggregated ClusterRoles collect rules from others by label.',
    command: 'kubectl get roles,rolebindings -A',
    pathId: 'access',
    lessonId: 'roles-and-bindings',
  },
  permissions: {
    title: 'Permissions Checker',
    beginner: 'Ask whether an identity may do one thing, and see which binding allows it or that none does.',
    intermediate:
      "Ask precise questions (verb, resource, namespace) and compare the local explanation with the API server's answer.",
    advanced:
      'The checker reads the RBAC objects you may list; when some cannot be listed the answer is marked incomplete instead of reading as a clean denial.',
    command: 'kubectl auth can-i <verb> <resource> -n <namespace>',
    pathId: 'access',
    lessonId: 'debug-a-denial',
  },
  crds: {
    title: 'Custom Resources',
    beginner: 'Custom resources are new kinds of objects that add-ons teach the cluster.',
    intermediate: 'Check the group, the versions served and whether the kind is namespaced.',
    advanced:
      'Each definition adds API paths; its schema validates objects, and conversion between versions may run a webhook.',
    pathId: 'first-steps',
    lessonId: 'everything-is-a-resource',
  },
};
