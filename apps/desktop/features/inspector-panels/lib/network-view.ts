// What the networking panels derive from their rows: the frame's badge, the
// texts of service ports and ingress paths, and the network policy's traffic
// matrix (per direction: whether the policy evaluates it and what it allows).

import { badgeVariant, type BadgeVariant } from './tones';
import { num, records, str, strList, type Row } from './row-fields';

const networkBadges: Record<string, BadgeVariant> = {
  Active: 'healthy',
  Ready: 'healthy',
  Accepted: 'healthy',
  Programmed: 'healthy',
  Pending: 'warning',
  'Not Ready': 'warning',
  'No Endpoints': 'warning',
  'Not Accepted': 'critical',
  'Not Programmed': 'critical',
};
export const networkBadge = (status: string) => badgeVariant(networkBadges, status);

const tlsBadges: Record<string, BadgeVariant> = {
  Valid: 'healthy',
  Expiring: 'warning',
  Expired: 'critical',
  Invalid: 'critical',
  Unreadable: 'critical',
};
export const tlsBadge = (status: string) => badgeVariant(tlsBadges, status);

export interface ServicePort {
  name?: string;
  port?: number;
  protocol?: string;
  targetPort?: string | number;
  nodePort?: number;
}

// The parts of one service port line after the port number.
export function servicePortParts(p: ServicePort): string[] {
  const parts = [p.protocol || 'TCP'];
  if (p.name) parts.push(`(${p.name})`);
  const target = p.targetPort === undefined || p.targetPort === null ? '' : String(p.targetPort);
  if (target !== '' && target !== '0') parts.push(`target: ${target}`);
  if ((p.nodePort ?? 0) > 0) parts.push(`nodePort ${p.nodePort}`);
  return parts;
}

export const serviceEndpointsText = (row: Row) => `${num(row, 'readyEndpoints')}/${num(row, 'totalEndpoints')}`;

export const serviceExternalAddresses = (row: Row) => [
  ...strList(row, 'loadBalancerIPs'),
  ...strList(row, 'externalIPs'),
];

export interface IngressPath {
  host?: string;
  path?: string;
  pathType?: string;
  serviceName?: string;
  servicePort?: string | number;
}

export const ingressBackendText = (p: IngressPath) =>
  `→ ${p.serviceName || '?'}:${p.servicePort === undefined || p.servicePort === '' ? '?' : p.servicePort}`;

export const noRulesText = (defaultBackend: string) =>
  `No routing rules. ${defaultBackend ? `Default backend: ${defaultBackend}.` : 'No default backend configured.'}`;

export type Direction = 'ingress' | 'egress';

export interface RuleSet {
  peers: string[];
  ports: string[];
}

export interface DirectionVerdict {
  direction: Direction;
  selected: boolean;
  rules: RuleSet[];
  badge: string;
  line: string;
  summary: string;
  verdict: 'N/A' | 'Deny' | 'Allow';
  explanation?: string;
}

const capital = (d: Direction) => (d === 'ingress' ? 'Ingress' : 'Egress');
const ruleSets = (n: number) => `${n} ${n === 1 ? 'rule set' : 'rule sets'}`;

export function directionVerdict(row: Row, direction: Direction): DirectionVerdict {
  const selected = strList(row, 'policyTypes').includes(capital(direction));
  const rules = records(row, `${direction}Details`).map((r) => ({
    peers: strList(r, 'peers'),
    ports: strList(r, 'ports'),
  }));
  if (!selected) {
    return {
      direction,
      selected,
      rules,
      badge: 'N/A',
      line: 'Not selected',
      summary: 'not evaluated by this policy',
      verdict: 'N/A',
      explanation: `This policy does not evaluate ${direction} traffic.`,
    };
  }
  if (rules.length === 0) {
    return {
      direction,
      selected,
      rules,
      badge: 'deny',
      line: 'Deny all traffic',
      summary: 'denied by default',
      verdict: 'Deny',
      explanation: `${capital(direction)} is selected and no rules allow traffic, so all ${direction} is denied for the selected pods.`,
    };
  }
  return {
    direction,
    selected,
    rules,
    badge: `${rules.length} allow`,
    line: ruleSets(rules.length),
    summary: `${rules.length} allowed ${rules.length === 1 ? 'rule set' : 'rule sets'}`,
    verdict: 'Allow',
  };
}

export const policyTypesText = (row: Row) => strList(row, 'policyTypes').join(' + ');

export const endpointTarget = (a: Row): string =>
  str(a, 'targetName') ? `${str(a, 'targetKind') || 'Pod'}/${str(a, 'targetName')}` : '';
