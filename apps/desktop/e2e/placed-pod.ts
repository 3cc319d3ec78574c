// A pod bound to a node of the local cluster, which its fake kubelets run at once.
export const placedPod = (namespace: string, name: string, node: string) => ({
  apiVersion: 'v1',
  kind: 'Pod',
  metadata: { name, namespace },
  spec: {
    nodeName: node,
    tolerations: [{ operator: 'Exists' }],
    containers: [{ name: 'app', image: 'registry.example/app:1' }],
  },
});
