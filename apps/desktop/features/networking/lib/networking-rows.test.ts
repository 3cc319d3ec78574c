import { describe, expect, it } from 'vitest';
import endpointsSample from '@/contract/samples/endpoints.list.json';
import ingressesSample from '@/contract/samples/ingresses.list.json';
import policiesSample from '@/contract/samples/networkpolicies.list.json';
import servicesSample from '@/contract/samples/services.list.json';
import { searchMatcher } from '@/features/list-frame';
import type {
  EndpointsSummary,
  GatewayResourceSummary,
  IngressSummary,
  NetworkPolicySummary,
  ServiceSummary,
} from '@/lib/engine-api';
import {
  addressesTooltip,
  addressTooltip,
  endpointPortText,
  endpointsFilters,
  endpointsSearchFields,
  endpointsStatus,
  readyTone,
  targetsOf,
} from './endpoints-rows';
import { gatewayNamespace, gatewayStatus, rulesSortValue, rulesText } from './gateway-rows';
import {
  addressesText,
  ingressSearchFields,
  ingressStatus,
  pathsTooltip,
  pathText,
  tlsChipText,
  tlsTint,
  tlsTooltip,
} from './ingresses-rows';
import { policyFilters, policyStatus, rulesCell, shortPodSelector } from './network-policies-rows';
import {
  endpointsTone,
  isHeadless,
  portText,
  portTooltip,
  serviceFilters,
  serviceSearchFields,
  serviceStatus,
  shortSelectorEntry,
} from './services-rows';

const serviceRow = servicesSample.result.items[0] as ServiceSummary;
const endpointsRow = endpointsSample.result.items[0] as EndpointsSummary;
const ingressRow = ingressesSample.result.items[0] as IngressSummary;
const policyRow = policiesSample.result.items[0] as NetworkPolicySummary;

const finds = <T>(fields: (row: T) => ReturnType<typeof serviceSearchFields>, row: T, query: string) =>
  searchMatcher<T>(query, (r) => fields(r).map((f) => (typeof f === 'number' ? String(f) : f)))(row);

describe('Services', () => {
  it.each([
    ['Pending', { label: 'Pending', variant: 'warning', pulse: true }],
    ['No Endpoints', { label: 'No Endpoints', variant: 'warning' }],
    ['Terminating', { label: 'Terminating', variant: 'muted' }],
    ['Active', { label: 'Active', variant: 'healthy' }],
    ['Whatever', { label: 'Active', variant: 'healthy' }],
  ])('status %s', (status, expected) => {
    expect(serviceStatus({ status })).toEqual(expected);
  });

  it.each([
    [{ port: 80, protocol: 'TCP', targetPort: '8080' }, '80/TCP', '80/TCP to 8080'],
    [
      { name: 'http', port: 80, protocol: 'TCP', targetPort: '0', nodePort: 30080 },
      '80/TCP:30080',
      'http 80/TCP, nodePort 30080',
    ],
    [{ port: 53, protocol: 'UDP' }, '53/UDP', '53/UDP'],
  ])('port %j reads %s', (port, text, tooltip) => {
    expect(portText(port)).toBe(text);
    expect(portTooltip(port)).toBe(tooltip);
  });

  it.each([
    [{ clusterIP: 'None' }, true],
    [{ clusterIP: '10.0.0.1', clusterIPs: ['10.0.0.1', 'None'] }, true],
    [{ clusterIP: '10.0.0.1', clusterIPs: ['10.0.0.1'] }, false],
  ])('headless %j: %s', (s, expected) => {
    expect(isHeadless(s)).toBe(expected);
  });

  it.each([
    [2, 3, 'good'],
    [0, 3, 'warn'],
    [0, 0, 'dim'],
  ])('endpoints %i/%i are %s', (ready, total, tone) => {
    expect(endpointsTone(ready, total)).toBe(tone);
  });

  it('cuts a selector key to its last segment', () => {
    expect(shortSelectorEntry('app.kubernetes.io/name', 'web')).toBe('name=web');
  });

  // The address is the one this cluster run gave the Service.
  const addressStart = serviceRow.clusterIP!.split('.').slice(0, 3).join('.');
  it.each([['web'], ['clusterip'], [addressStart], ['8080'], ['app=web'], ['tcp']])(
    'the contract sample is found by %s',
    (query) => {
      expect(finds(serviceSearchFields, serviceRow, query)).toBe(true);
    },
  );

  it('filters by exact type', () => {
    const nodePort = serviceFilters.find((f) => f.id === 'NodePort')!;
    expect(nodePort.matches!({ ...serviceRow, type: 'NodePort' })).toBe(true);
    expect(nodePort.matches!(serviceRow)).toBe(false);
  });
});

describe('Endpoints', () => {
  const notReadyOnly: EndpointsSummary = {
    ...endpointsRow,
    status: 'Not Ready',
    readyCount: 0,
    notReadyCount: 2,
    addresses: [
      { ip: '10.0.0.5', ready: false },
      { ip: '10.0.0.6', ready: false, targetName: 'db-0', nodeName: 'n1' },
    ],
  };
  const pill = (id: string) => endpointsFilters.find((f) => f.id === id)!.matches!;

  it('an object with only not-ready addresses is "Not Ready", not "Ready", and amber', () => {
    expect(pill('not-ready')(notReadyOnly)).toBe(true);
    expect(pill('ready')(notReadyOnly)).toBe(false);
    expect(pill('empty')(notReadyOnly)).toBe(false);
    expect(readyTone(notReadyOnly)).toBe('warn');
    expect(endpointsStatus(notReadyOnly)).toEqual({ label: 'Not Ready', variant: 'warning', pulse: true });
  });

  it.each([
    ['Ready', 'healthy'],
    ['Empty', 'muted'],
    ['', 'muted'],
  ])('status %s is %s', (status, variant) => {
    expect(endpointsStatus({ status }).variant).toBe(variant);
  });

  it('reads the contract sample', () => {
    const first = endpointsRow.addresses![0]!;
    expect(addressTooltip(first)).toBe(`${first.ip} → Pod/${first.targetName} on ${first.nodeName}`);
    expect(endpointPortText(endpointsRow.ports![0]!)).toBe('8080/TCP');
    expect(readyTone(endpointsRow)).toBe('good');
    expect(finds(endpointsSearchFields, endpointsRow, first.nodeName!)).toBe(true);
  });

  it('lists targets with their kind, Pod when none is given', () => {
    expect(targetsOf(notReadyOnly).map((a) => a.targetName)).toEqual(['db-0']);
    expect(addressesTooltip(notReadyOnly.addresses!)).toBe('10.0.0.5\n10.0.0.6 → Pod/db-0');
    expect(endpointPortText({ name: 'http', port: 80, protocol: 'TCP' })).toBe('http:80/TCP');
  });
});

describe('Network Policies', () => {
  const both: NetworkPolicySummary = {
    ...policyRow,
    status: 'Ingress + Egress',
    policyTypes: ['Ingress', 'Egress'],
    ingress: [],
    egress: [],
  };
  const egressOnly: NetworkPolicySummary = {
    ...policyRow,
    status: 'Egress',
    policyTypes: ['Egress'],
    ingress: [],
    egress: ['to 10.0.0.0/8 on 443/TCP', 'to dns'],
  };

  it('a policy of both types with no rules denies all and is active', () => {
    expect(rulesCell(both, 'Ingress').text).toBe('deny all ingress');
    expect(rulesCell(both, 'Egress').text).toBe('deny all egress');
    expect(policyStatus(both)).toEqual({ label: 'Ingress + Egress', variant: 'active' });
    expect(policyFilters.find((f) => f.id === 'both')!.matches!(both)).toBe(true);
  });

  it('an egress-only policy does not evaluate ingress', () => {
    expect(rulesCell(egressOnly, 'Ingress').text).toBe('not evaluated');
    expect(rulesCell(egressOnly, 'Egress')).toEqual({
      text: 'to 10.0.0.0/8 on 443/TCP',
      more: 1,
      tooltip: 'to 10.0.0.0/8 on 443/TCP\nto dns',
      empty: false,
    });
    expect(policyStatus(egressOnly).variant).toBe('muted');
  });

  it('the contract sample denies all ingress', () => {
    expect(rulesCell(policyRow, 'Ingress').text).toBe('deny all ingress');
    expect(rulesCell(policyRow, 'Egress').text).toBe('not evaluated');
  });

  it.each([
    ['app.kubernetes.io/name=web,tier=front', 'name=web,tier=front'],
    ['all pods', 'all pods'],
    ['a/b=c, plain ', 'b=c,plain'],
  ])('pod selector %s reads %s', (selector, expected) => {
    expect(shortPodSelector(selector)).toBe(expected);
  });
});

describe('Ingresses', () => {
  const twoTls: IngressSummary = {
    ...ingressRow,
    tls: [
      {
        secretName: 'web-tls',
        status: 'Expiring',
        notAfter: '2027-01-01T00:00:00Z',
        issuer: 'CN=ca',
        dnsNames: ['a', 'b'],
      },
      { hosts: ['x.example', 'y.example'], status: '' },
    ],
  };

  it('shows the first TLS entry, tinted by its state, and every entry in the tooltip', () => {
    expect(tlsTint(twoTls.tls![0]!.status)).toBe('amber');
    expect(tlsChipText(twoTls.tls![0]!)).toEqual({ status: 'Expiring', subject: 'web-tls' });
    expect(tlsChipText(twoTls.tls![1]!)).toEqual({ status: 'TLS', subject: '2 hosts' });
    expect(tlsTooltip(twoTls.tls!)).toBe(
      'Expiring: web-tls (expires 2027-01-01T00:00:00Z)\nissuer: CN=ca\ndns: a, b\nTLS: x.example, y.example',
    );
  });

  it.each([
    ['Valid', 'green'],
    ['Expiring', 'amber'],
    ['Expired', 'rose'],
    ['Invalid', 'rose'],
    ['Unreadable', 'rose'],
    ['Missing', 'neutral'],
    [undefined, 'neutral'],
  ])('TLS %s is %s', (status, tint) => {
    expect(tlsTint(status)).toBe(tint);
  });

  it.each([
    ['Ready', 'healthy'],
    ['Terminating', 'muted'],
    ['Pending', 'warning'],
    ['Odd', 'warning'],
  ])('status %s is %s', (status, variant) => {
    expect(ingressStatus({ status }).variant).toBe(variant);
  });

  it('reads the contract sample paths and addresses', () => {
    expect(pathText(ingressRow.paths![0]!)).toBe('/ → web:80');
    expect(pathsTooltip([...ingressRow.paths!, { path: '/api' }])).toBe('web.example/ → web:80\n*/api → ?:?');
    expect(addressesText(['1.1.1.1', '2.2.2.2', '3.3.3.3'])).toBe('1.1.1.1, 2.2.2.2 +1');
    expect(finds(ingressSearchFields, ingressRow, 'web.example')).toBe(true);
  });
});

describe('Gateway API resources', () => {
  const g = (kind: string, over: Partial<GatewayResourceSummary> = {}): GatewayResourceSummary => ({
    kind,
    name: 'x',
    status: 'Accepted',
    age: '1m',
    ...over,
  });

  it.each([
    ['Programmed', 'healthy', undefined],
    ['Accepted', 'healthy', undefined],
    ['Not Accepted', 'critical', true],
    ['Not Programmed', 'critical', true],
    ['Unknown', 'muted', undefined],
    ['Pending', 'warning', true],
  ])('status %s is %s', (status, variant, pulse) => {
    expect(gatewayStatus({ status })).toEqual({ label: status, variant, ...(pulse && { pulse }) });
  });

  it.each([
    [g('Gateway', { listenerCount: 1 }), '1 listener', 1],
    [g('Gateway', { listenerCount: 3 }), '3 listeners', 3],
    [g('HTTPRoute', { ruleCount: 1 }), '1 rule', 1],
    [g('GRPCRoute', { ruleCount: 0, listenerCount: 0 }), '0 rules', 0],
    [g('GatewayClass'), '—', 0],
  ])('%j reads %s', (row, text, sortValue) => {
    expect(rulesText(row)).toBe(text);
    expect(rulesSortValue(row)).toBe(sortValue);
  });

  it('rows without a namespace read as cluster scope', () => {
    expect(gatewayNamespace(g('GatewayClass'))).toBe('Cluster Scope');
    expect(gatewayNamespace(g('Gateway', { namespace: 'edge' }))).toBe('edge');
  });
});
