// A pod manifest rebuilt from its list row, shown when the live one cannot be read.

type Row = Record<string, unknown>;

const text = (value: unknown): string => (typeof value === 'string' ? value : '');
const record = (value: unknown): Row =>
  typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as Row) : {};
const list = (value: unknown): Row[] => (Array.isArray(value) ? value.map(record) : []);
// A double-quoted YAML scalar; backslashes are escaped too, so the text stays valid YAML.
const quoted = (value: unknown) => `"${String(value).replaceAll('\\', '\\\\').replaceAll('"', '\\"')}"`;

function mapLines(title: string, map: Row): string[] {
  const entries = Object.entries(map);
  if (entries.length === 0) return [];
  return [`  ${title}:`, ...entries.map(([key, value]) => `    ${key}: ${quoted(value)}`)];
}

function containerLines(container: Row): string[] {
  const lines = [`  - name: ${text(container.name)}`, `    image: ${text(container.image)}`];
  const ports = list(container.ports);
  if (ports.length > 0) {
    lines.push('    ports:');
    for (const port of ports) {
      lines.push(`    - containerPort: ${String(port.containerPort ?? '')}`);
      if (text(port.name)) lines.push(`      name: ${text(port.name)}`);
      if (text(port.protocol)) lines.push(`      protocol: ${text(port.protocol)}`);
    }
  }
  const resources = container.resources;
  if (resources !== undefined && resources !== null) {
    lines.push('    resources:');
    for (const section of ['requests', 'limits'] as const) {
      const values = record(record(resources)[section]);
      lines.push(`      ${section}:`);
      for (const key of ['cpu', 'memory'] as const)
        if (text(values[key])) lines.push(`        ${key}: ${text(values[key])}`);
    }
  }
  return lines;
}

export function cachedPodManifest(pod: Row): string {
  const lines = [
    'apiVersion: v1',
    'kind: Pod',
    'metadata:',
    `  name: ${text(pod.name)}`,
    `  namespace: ${text(pod.namespace) || 'default'}`,
  ];
  if (text(pod.creationTimestamp)) lines.push(`  creationTimestamp: ${quoted(pod.creationTimestamp)}`);
  lines.push(...mapLines('labels', record(pod.labels)), ...mapLines('annotations', record(pod.annotations)));
  lines.push('spec:');
  if (text(pod.nodeName)) lines.push(`  nodeName: ${text(pod.nodeName)}`);
  const containers = list(pod.containers);
  if (containers.length > 0) lines.push('  containers:', ...containers.flatMap(containerLines));
  lines.push('status:', `  phase: ${text(pod.status)}`);
  const ip = text(pod.podIP) || text(pod.ip);
  if (ip) lines.push(`  podIP: ${ip}`);
  if (text(pod.qosClass)) lines.push(`  qosClass: ${text(pod.qosClass)}`);
  return lines.join('\n');
}
