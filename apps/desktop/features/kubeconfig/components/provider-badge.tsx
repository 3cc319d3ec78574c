const PROVIDER_LABELS: Record<string, string> = {
  kind: 'Kind',
  eks: 'AWS EKS',
  gke: 'GCP GKE',
  aks: 'Azure AKS',
  minikube: 'Minikube',
};

export function ProviderBadge({ provider }: { provider: string }) {
  return (
    <span className="rounded border border-border px-1.5 py-px text-[10px] font-medium text-muted uppercase">
      {PROVIDER_LABELS[provider] ?? 'K8s'}
    </span>
  );
}
