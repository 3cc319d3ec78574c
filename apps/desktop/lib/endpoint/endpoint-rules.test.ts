import { describe, expect, it } from 'vitest';
import { buildEndpoint, hostsFileCommand, isInClusterHost, suggestedAddresses } from './endpoint-rules';

describe('buildEndpoint', () => {
  it.each([
    ['https://k8s.internal:8443', '10.0.0.5', 'https://10.0.0.5:8443'],
    ['https://k8s.internal:8443', '10.0.0.5:9443', 'https://10.0.0.5:9443'],
    ['https://k8s.internal:8443', 'http://10.0.0.5', 'http://10.0.0.5'],
    ['https://x.eks.amazonaws.com', 'https://x.eks.amazonaws.com', 'https://x.eks.amazonaws.com'],
    ['https://x.eks.amazonaws.com', '  https://x.eks.amazonaws.com ', 'https://x.eks.amazonaws.com'],
    ['https://h:6443/prefix', 'https://h:6443/prefix', 'https://h:6443/prefix'],
    ['k8s.internal', 'k8s.internal', 'k8s.internal'],
    ['https://k8s.internal:8443', 'https://10.0.0.5/api-proxy', 'https://10.0.0.5/api-proxy'],
    ['https://k8s.internal:8443', 'fd00::5', 'https://[fd00::5]:8443'],
    ['http://k8s.internal', '10.0.0.5', 'http://10.0.0.5:6443'],
    ['https://k8s.internal:8443', '   ', 'https://k8s.internal:8443'],
    ['k8s.internal', '10.0.0.5', 'https://10.0.0.5:6443'],
    ['', 'https://api.example.com:443', 'https://api.example.com:443'],
    ['https://api.example.com:443', '10.0.0.5', 'https://10.0.0.5:443'],
  ])('%s with %j gives %s', (current, typed, expected) => {
    expect(buildEndpoint(current, typed)).toBe(expected);
  });
});

describe('isInClusterHost', () => {
  it.each([
    ['https://kubernetes.default.svc', true],
    ['https://api.k8s.local:443', true],
    ['control-plane.internal:6443', true],
    ['https://203.0.113.7:6443', false],
    ['https://api.example.com', false],
    ['', false],
  ])('%s: %s', (server, expected) => {
    expect(isInClusterHost(server)).toBe(expected);
  });
});

describe('hostsFileCommand', () => {
  it('maps an IP address to a DNS name, both quoted for a POSIX shell', () => {
    expect(hostsFileCommand(' 10.0.0.5 ', 'cp.cluster.local')).toBe(
      `sudo sh -c 'echo '\\''10.0.0.5 cp.cluster.local'\\'' >> /etc/hosts'`,
    );
  });

  it.each([
    ['10.0.0.5', "x';reboot;'.local"],
    ['10.0.0.5', 'host name.local'],
    ['$(reboot)', 'cp.local'],
    ['10.0.0.5; rm -rf /', 'cp.local'],
    ['', 'cp.local'],
    ['10.0.0.256', 'cp.local'],
    ['10.0.0.5', '10.0.0.6'],
  ])('offers nothing for address %j and host %j', (address, host) => {
    expect(hostsFileCommand(address, host)).toBeUndefined();
  });

  it('accepts an IPv6 address', () => {
    expect(hostsFileCommand('fd00::5', 'cp.local')).toContain('fd00::5 cp.local');
  });
});

describe('suggestedAddresses', () => {
  it('lists each non-loopback IPv4 host once, from the first context using it', () => {
    expect(
      suggestedAddresses(
        [
          { name: 'self', server: 'https://10.0.0.9:6443' },
          { name: 'a', server: 'https://10.0.0.5:6443' },
          { name: 'b', server: '10.0.0.5:7443' },
          { name: 'c', server: 'https://127.0.0.1:6443' },
          { name: 'd', server: 'https://api.example.com' },
          { name: 'e', server: 'https://[::1' },
        ],
        'self',
      ),
    ).toEqual([{ ip: '10.0.0.5', source: 'a' }]);
  });
});
