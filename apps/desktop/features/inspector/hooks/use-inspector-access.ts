'use client';

import { useCallback } from 'react';
import { useActionAccess } from '@/features/permissions/hooks/use-action-access';
import { actionNeeds, type KindAction } from '@/features/permissions/lib/action-access';
import { kindSpec } from '@/lib/resources/resource-kinds';
import type { SelectedResource } from '../lib/selected-resource';

// Why an action on the resource the drawer shows is not offered, or
// undefined while it is (allowed, or the server cannot say). A cluster-scoped
// kind asks nothing: the review covers one namespace.
export function useInspectorAccess(r: SelectedResource): (action: KindAction) => string | undefined {
  const refusal = useActionAccess(kindSpec(r.kind)?.namespaced ? r.namespace : '');
  return useCallback((action) => refusal(actionNeeds(r.kind, action, r.name)), [refusal, r.kind, r.name]);
}
