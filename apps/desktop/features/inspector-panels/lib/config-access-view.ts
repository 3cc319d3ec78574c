// What the configuration, storage and access panels derive from their rows:
// the frames' badges, the tiles of each kind and the version a custom
// resource definition's instances are read through.

import { byteText } from './format';
import { badgeVariant, type BadgeVariant } from './tones';
import { bool, num, records, str, strList, yesNo, type Row } from './row-fields';

export interface TextTile {
  label: string;
  value: string;
}

const configBadges: Record<string, BadgeVariant> = {
  Active: 'healthy',
  Bound: 'healthy',
  Default: 'healthy',
  Immutable: 'warning',
  Released: 'warning',
  Available: 'warning',
  Failed: 'critical',
};
export const configStorageBadge = (status: string) => badgeVariant(configBadges, status);

const accessBadges: Record<string, BadgeVariant> = {
  'Automount on': 'healthy',
  Role: 'healthy',
  'Automount off': 'muted',
  Binding: 'muted',
  Namespaced: 'pending',
};
export const accessBadge = (status: string) => badgeVariant(accessBadges, status);

const sizeOf = (row: Row) => (typeof row.sizeBytes === 'number' ? row.sizeBytes : undefined);

export type ConfigStorageKind = 'ConfigMap' | 'Secret' | 'PersistentVolume' | 'StorageClass';

export function configStorageTiles(kind: ConfigStorageKind, row: Row): TextTile[] {
  switch (kind) {
    case 'ConfigMap':
      return [
        { label: 'Data keys', value: `${num(row, 'dataKeyCount')} data, ${num(row, 'binaryKeyCount')} binary` },
        { label: 'Size', value: byteText(sizeOf(row)) },
        { label: 'Immutable', value: yesNo(bool(row, 'immutable')) },
      ];
    case 'Secret':
      return [
        { label: 'Type', value: str(row, 'type') || 'Opaque' },
        { label: 'Keys', value: String(num(row, 'dataKeyCount')) },
        { label: 'Size', value: byteText(sizeOf(row)) },
        { label: 'Immutable', value: bool(row, 'metadataOnly') ? 'Unknown' : yesNo(bool(row, 'immutable')) },
      ];
    case 'PersistentVolume':
      return [
        { label: 'Capacity', value: str(row, 'capacity') },
        { label: 'Access modes', value: strList(row, 'accessModes').join(', ') },
        { label: 'Reclaim policy', value: str(row, 'reclaimPolicy') },
        { label: 'Claim', value: str(row, 'claim') },
        { label: 'Storage class', value: str(row, 'storageClass') },
        { label: 'Volume mode', value: str(row, 'volumeMode') },
      ];
    case 'StorageClass':
      return [
        { label: 'Provisioner', value: str(row, 'provisioner') },
        { label: 'Reclaim policy', value: str(row, 'reclaimPolicy') },
        { label: 'Volume binding mode', value: str(row, 'volumeBindingMode') },
        { label: 'Allow expansion', value: yesNo(bool(row, 'allowVolumeExpansion')) },
        { label: 'Default class', value: yesNo(bool(row, 'default')) },
      ];
  }
}

// A secret listed without its key names but with keys hides them until revealed.
export const secretKeysHidden = (row: Row) => strList(row, 'keys').length === 0 && num(row, 'dataKeyCount') > 0;

export function automountText(row: Row): string {
  const automount = bool(row, 'automount');
  return automount === undefined ? 'Default' : automount ? 'Enabled' : 'Disabled';
}

export interface PolicyRule {
  verbs?: string[] | null;
  apiGroups?: string[] | null;
  resources?: string[] | null;
  nonResourceURLs?: string[] | null;
}

const joined = (list: string[] | null | undefined) => (list && list.length > 0 ? list.join(', ') : '');

export function ruleLines(rule: PolicyRule): Array<[string, string]> {
  return [
    ['verbs:', joined(rule.verbs) || '—'],
    ['resources:', joined(rule.resources) || joined(rule.nonResourceURLs) || '—'],
    // The core group is the empty name; shown bare it would read as no group at all.
    ['apiGroups:', joined(rule.apiGroups?.map((g) => (g === '' ? '""' : g))) || '—'],
  ];
}

export interface Subject {
  kind?: string;
  name?: string;
  namespace?: string;
}

export const subjectText = (s: Subject) => `${s.kind ?? ''}:${s.name ?? ''}${s.namespace ? `/${s.namespace}` : ''}`;

export interface CrdVersion {
  name: string;
  served?: boolean;
  storage?: boolean;
}

export const crdVersions = (row: Row) => records<CrdVersion>(row, 'versions').filter((v) => typeof v.name === 'string');

// The storage version, else the first served one, else the first one.
export function instancesVersion(versions: CrdVersion[]): string | undefined {
  return (versions.find((v) => v.storage) ?? versions.find((v) => v.served) ?? versions[0])?.name;
}

export function versionChipText(v: CrdVersion): string {
  return `${v.name}${v.storage ? ' · storage' : ''}${v.served === false ? ' · unserved' : ''}`;
}

// The namespace a custom resource list asks for: "" lists every namespace.
export function instancesNamespace(scope: string, currentNamespace: string): string {
  return scope === 'Namespaced' && currentNamespace !== 'all' ? currentNamespace : '';
}
