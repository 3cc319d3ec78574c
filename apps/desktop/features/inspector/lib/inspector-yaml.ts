// Reading the live YAML the drawer's YAML tab shows, through the cluster
// store's getter for the kind, with the fall-backs for a blank or failed read.

import type { ClusterState } from '@/stores/cluster/state';
import { messageOf } from '@/stores/cluster/scope';
import { cachedPodManifest } from './cached-pod-manifest';
import { fetchNamespace, kindGroup, type SelectedResource } from './selected-resource';

type Getters = Pick<
  ClusterState,
  | 'pods'
  | 'getServiceAccountYaml'
  | 'getRBACResourceYaml'
  | 'getCRDYaml'
  | 'getConfigMapYaml'
  | 'getSecretYaml'
  | 'getPersistentVolumeYaml'
  | 'getStorageClassYaml'
  | 'getServiceYaml'
  | 'getEndpointsYaml'
  | 'getIngressYaml'
  | 'getNetworkPolicyYaml'
  | 'getGatewayResourceYaml'
  | 'getDeploymentYaml'
  | 'getReplicaSetYaml'
  | 'getStatefulSetYaml'
  | 'getDaemonSetYaml'
  | 'getJobYaml'
  | 'getCronJobYaml'
  | 'getPodYaml'
>;

function readYaml(s: Getters, r: SelectedResource): Promise<string> {
  const { kind, name } = r;
  const ns = fetchNamespace(r, s.pods.toArray());
  switch (kind) {
    case 'ServiceAccount':
      return s.getServiceAccountYaml(name, ns);
    case 'Role':
    case 'ClusterRole':
    case 'RoleBinding':
    case 'ClusterRoleBinding':
      return s.getRBACResourceYaml(kind, name, ns);
    case 'CustomResourceDefinition':
      return s.getCRDYaml(name);
    case 'ConfigMap':
      return s.getConfigMapYaml(name, ns);
    case 'Secret':
      return s.getSecretYaml(name, ns);
    case 'PersistentVolume':
      return s.getPersistentVolumeYaml(name);
    case 'StorageClass':
      return s.getStorageClassYaml(name);
    case 'Service':
      return s.getServiceYaml(name, ns);
    case 'Endpoints':
      return s.getEndpointsYaml(name, ns);
    case 'Ingress':
      return s.getIngressYaml(name, ns);
    case 'NetworkPolicy':
      return s.getNetworkPolicyYaml(name, ns);
    case 'GatewayClass':
    case 'Gateway':
    case 'HTTPRoute':
    case 'GRPCRoute':
      return s.getGatewayResourceYaml(kind, name, ns);
    case 'Deployment':
      return s.getDeploymentYaml(name, ns);
    case 'ReplicaSet':
      return s.getReplicaSetYaml(name, ns);
    case 'StatefulSet':
      return s.getStatefulSetYaml(name, ns);
    case 'DaemonSet':
      return s.getDaemonSetYaml(name, ns);
    case 'Job':
      return s.getJobYaml(name, ns);
    case 'CronJob':
      return s.getCronJobYaml(name, ns);
    default:
      return s.getPodYaml(name, ns);
  }
}

// Only the pod group carries a pod row to rebuild a manifest from.
const hasPodData = (r: SelectedResource) => kindGroup(r.kind) === 'pod';

// Never rejects: a failure becomes comment lines in the text.
export async function inspectorYaml(s: Getters, r: SelectedResource): Promise<string> {
  const podData = hasPodData(r);
  try {
    const yaml = await readYaml(s, r);
    if (yaml.trim() !== '') return yaml;
    return podData
      ? cachedPodManifest(r.data)
      : ['# No YAML returned from cluster.', "# Click 'Refresh' to try again."].join('\n');
  } catch (error) {
    const message = messageOf(error);
    return podData
      ? [
          `# Notice: Live cluster YAML fetch unavailable (${message})`,
          '# Displaying cached resource definition:',
          '',
          cachedPodManifest(r.data),
        ].join('\n')
      : [`# Error loading manifest: ${message}`, "# Click 'Refresh' above to try fetching again."].join('\n');
  }
}
