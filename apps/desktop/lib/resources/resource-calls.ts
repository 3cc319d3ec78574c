// Params of the generic resource methods for one target, and the reading of
// a capabilities answer, shared by the editor dialog and the inspector's editor.

import type { ParamsOf, ResourceCapabilities, ResourceVerb } from '@/lib/engine-api';
import type { ResourceRef, ResourceTarget } from './resource-kinds';

const withNamespace = (namespace: string) => (namespace ? { namespace } : {});

export const refParams = (contextName: string, ref: ResourceRef): ParamsOf<'resources.get'> => ({
  contextName,
  apiVersion: ref.apiVersion,
  kind: ref.kind,
  resource: ref.resource,
  name: ref.name,
  ...withNamespace(ref.namespace),
});

// The check is for any object of the kind when there is no name yet.
export const capabilityParams = (contextName: string, ref: ResourceRef): ParamsOf<'resources.capabilities'> => ({
  contextName,
  apiVersion: ref.apiVersion,
  kind: ref.kind,
  resource: ref.resource,
  ...(ref.name ? { name: ref.name } : {}),
  ...withNamespace(ref.namespace),
});

// A create names its object in the manifest only, so name and namespace go
// with an edit alone.
export const applyParams = (
  contextName: string,
  target: ResourceTarget,
  yaml: string,
  dryRun: boolean,
): ParamsOf<'resources.apply'> => ({
  contextName,
  yaml,
  resource: target.resource,
  ...(target.mode === 'edit' ? { name: target.name, ...withNamespace(target.namespace) } : {}),
  dryRun,
});

export const neededVerb = (target: Pick<ResourceTarget, 'mode'>): ResourceVerb =>
  target.mode === 'create' ? 'create' : 'update';

// Unknown capabilities allow everything: the API server still decides.
export const isAllowed = (capabilities: ResourceCapabilities | null, verb: ResourceVerb): boolean =>
  capabilities?.[verb] !== false;

export const reasonFor = (capabilities: ResourceCapabilities | null, verb: ResourceVerb): string | undefined =>
  capabilities?.reasons?.[verb] || undefined;
