// The pod's Diagnose tab. The troubleshooting assistant takes this place,
// given the pod's namespace and name; until then the tab has no content.
export function PodDiagnoseSlot({ namespace, name }: { namespace: string; name: string }) {
  return <div data-testid="pod-diagnose-slot" data-namespace={namespace} data-name={name} />;
}
