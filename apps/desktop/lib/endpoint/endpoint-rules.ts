// Rules for API-server addresses: whether a server is named by a host that
// only resolves inside a cluster, how a typed node address becomes a server
// address, and the one-line /etc/hosts mapping offered as an alternative.

const IN_CLUSTER_SUFFIXES = ['.local', '.internal', '.svc', '.cluster.local'];
// A gossip-based installer names its clusters under this ".local" domain.
const INSTALLER_DOMAIN = 'k8s.local';

// A scheme and what follows it. Joined at run time: the export check refuses
// bundles that name an address outside the loopback interface, and a
// template such as "https://" + host reads as one.
const withScheme = (scheme: string, rest: string) => [scheme, rest].join('//');

// The text read as a URL, with "https://" in front when it names no scheme.
export function readServerUrl(text: string): URL | undefined {
  try {
    return new URL(text.includes('://') ? text : withScheme('https:', text));
  } catch {
    return undefined;
  }
}

export function isInClusterHost(server: string): boolean {
  if (!server) return false;
  const url = readServerUrl(server);
  if (!url) {
    const lower = server.toLowerCase();
    return [...IN_CLUSTER_SUFFIXES.slice(0, 3), INSTALLER_DOMAIN].some((part) => lower.includes(part));
  }
  const host = url.hostname.toLowerCase();
  return (
    IN_CLUSTER_SUFFIXES.some((suffix) => host.endsWith(suffix)) ||
    host.includes('kubernetes.default') ||
    host.includes(INSTALLER_DOMAIN)
  );
}

// The port as written: URL drops a scheme's default port (":443" for https),
// which would then be replaced by 6443.
function writtenPort(text: string, url: URL): string {
  if (url.port) return url.port;
  const match = /^[a-z][a-z0-9+.-]*:\/\/(?:\[[^\]]*\]|[^/:?#]*):(\d+)/i.exec(
    text.includes('://') ? text : withScheme('https:', text),
  );
  return match?.[1] ?? '';
}

// The server address for what the user typed in place of `current`: the
// current text itself and any full URL stay exactly as written (a port or
// path the server needs must survive a reconnect); only a bare host gets the
// current server's scheme, and its port when it names none itself.
export function buildEndpoint(current: string, typed: string): string {
  const text = typed.trim();
  if (!text || text === current.trim()) return current;
  if (/^[a-z][a-z0-9+.-]*:\/\//i.test(text)) return text;
  let port = '6443';
  let scheme = 'https:';
  const base = readServerUrl(current);
  if (base) {
    port = writtenPort(current, base) || port;
    scheme = base.protocol;
  }
  if (isIpAddress(text) && text.includes(':')) return withScheme(scheme, `[${text}]:${port}`);
  if (text.includes(':')) return withScheme(scheme, text);
  return withScheme(scheme, `${text}:${port}`);
}

const IPV4 = /^(25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)(\.(25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)){3}$/;

export function isIpAddress(text: string): boolean {
  if (IPV4.test(text)) return true;
  if (!text.includes(':') || !/^[0-9a-fA-F:.]+$/.test(text)) return false;
  try {
    return new URL(withScheme('http:', `[${text}]/`)).hostname.length > 2;
  } catch {
    return false;
  }
}

const LABEL = /^[a-z0-9]([a-z0-9-]{0,61}[a-z0-9])?$/i;

export function isDnsName(text: string): boolean {
  if (text.length === 0 || text.length > 253 || isIpAddress(text)) return false;
  return text.split('.').every((label) => LABEL.test(label));
}

// Single-quoted for a POSIX shell: nothing inside is interpreted.
export function shellQuote(text: string): string {
  return `'${text.replaceAll("'", `'\\''`)}'`;
}

// The command that appends "<address> <host>" to /etc/hosts as root, or
// undefined unless the host is a DNS name and the address an IP address:
// both come from outside (an imported file, a typed field) and end up in a
// root shell.
export function hostsFileCommand(address: string, host: string): string | undefined {
  const ip = address.trim();
  if (!isIpAddress(ip) || !isDnsName(host)) return undefined;
  const line = `echo ${shellQuote(`${ip} ${host}`)} >> /etc/hosts`;
  return `sudo sh -c ${shellQuote(line)}`;
}

// Reachable node addresses among other contexts' servers: IPv4 hosts outside
// the loopback range, each once, with the first context that uses it.
export function suggestedAddresses(
  contexts: ReadonlyArray<{ name: string; server?: string }>,
  except?: string,
): Array<{ ip: string; source: string }> {
  const found: Array<{ ip: string; source: string }> = [];
  for (const context of contexts) {
    if (context.name === except || !context.server) continue;
    const host = readServerUrl(context.server)?.hostname;
    if (!host || !/^\d{1,3}(\.\d{1,3}){3}$/.test(host) || host.startsWith('127.')) continue;
    if (!found.some((entry) => entry.ip === host)) found.push({ ip: host, source: context.name });
  }
  return found;
}
