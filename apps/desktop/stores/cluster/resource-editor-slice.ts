// The generic resource editor and delete dialog: open an object's live
// manifest (or a skeleton to create one), dry-run it, apply it, delete an
// object, and reload the list of the kind that changed.

import { markChanged } from './shared-loads';
import { toast } from 'sonner';
import { rpc } from '@/lib/engine-api';
import {
  applyParams,
  capabilityParams,
  isAllowed,
  neededVerb,
  reasonFor,
  refParams,
} from '@/lib/resources/resource-calls';
import { kindSpec, manifestSkeleton } from '@/lib/resources/resource-kinds';
import { listKinds } from './list-kinds';
import type { ResourceEditorActions } from './resource-editor-state';
import { messageOf } from './scope';
import type { GetState, SetState } from './state';
import { failureText } from '@/lib/errors/failure-text';

type Loader = () => Promise<unknown>;

export const resourceEditorSlice = (set: SetState, get: GetState): ResourceEditorActions => {
  // Answers for an editor that was closed or moved to another object are dropped.
  const stillOpen = (target: unknown) => get().resourceEditorTarget === target;

  return {
    openResourceEditor: async (target) => {
      const create = target.mode === 'create';
      const contextName = get().currentContext;
      set({
        resourceEditorTarget: target,
        resourceEditorContext: contextName,
        resourceEditorYaml: create ? manifestSkeleton(target) : '',
        resourceEditorCapabilities: null,
        resourceEditorCapabilityWarning: null,
        isResourceEditorLoading: true,
        isResourceEditorSaving: false,
        isResourceEditorValidating: false,
        resourceEditorValidationSuccess: false,
        resourceEditorError: null,
      });
      const capabilities = rpc('resources.capabilities', capabilityParams(contextName, target)).then(
        (answer) => ({ answer, warning: null }),
        (error: unknown) => ({ answer: null, warning: messageOf(error) }),
      );
      const text = create
        ? Promise.resolve({ yaml: manifestSkeleton(target), error: null })
        : rpc('resources.get', refParams(contextName, target)).then(
            (answer) => ({ yaml: answer.yaml, error: null }),
            (error: unknown) => ({ yaml: '', error: messageOf(error) }),
          );
      const [found, fetched] = await Promise.all([capabilities, text]);
      if (!stillOpen(target)) return;
      set({
        resourceEditorYaml: fetched.yaml,
        resourceEditorCapabilities: found.answer,
        resourceEditorCapabilityWarning: found.warning,
        resourceEditorError: fetched.error,
        isResourceEditorLoading: false,
      });
    },

    closeResourceEditor: () =>
      set({
        resourceEditorTarget: null,
        resourceEditorYaml: '',
        resourceEditorCapabilities: null,
        resourceEditorCapabilityWarning: null,
        resourceEditorError: null,
        isResourceEditorSaving: false,
        isResourceEditorValidating: false,
        resourceEditorValidationSuccess: false,
      }),

    setResourceEditorYaml: (text) => set({ resourceEditorYaml: text, resourceEditorValidationSuccess: false }),

    validateResourceEditor: async () => {
      const target = get().resourceEditorTarget;
      if (!target) return;
      set({ isResourceEditorValidating: true, resourceEditorError: null });
      try {
        await rpc('resources.apply', applyParams(get().resourceEditorContext, target, get().resourceEditorYaml, true));
        if (!stillOpen(target)) return;
        set({ isResourceEditorValidating: false, resourceEditorValidationSuccess: true });
        toast.success('Manifest is valid');
      } catch (error) {
        const message = messageOf(error);
        if (stillOpen(target))
          set({
            isResourceEditorValidating: false,
            resourceEditorValidationSuccess: false,
            resourceEditorError: message,
          });
        toast.error(failureText('Validation failed', error));
      }
    },

    applyResourceEditor: async () => {
      const state = get();
      const target = state.resourceEditorTarget;
      if (!target) return;
      const verb = neededVerb(target);
      if (!isAllowed(state.resourceEditorCapabilities, verb)) {
        set({
          resourceEditorError:
            reasonFor(state.resourceEditorCapabilities, verb) ?? 'Your identity is not allowed to apply this resource.',
        });
        return;
      }
      set({ isResourceEditorSaving: true, resourceEditorError: null });
      try {
        const answer = await rpc(
          'resources.apply',
          applyParams(state.resourceEditorContext, target, state.resourceEditorYaml, false),
        );
        await get().refreshResourceKind(target.kind);
        toast.success(`${answer.kind} ${answer.name} ${answer.created ? 'created' : 'updated'}`);
        if (stillOpen(target)) get().closeResourceEditor();
      } catch (error) {
        const message = messageOf(error);
        // The text stays as the user left it.
        if (stillOpen(target)) set({ isResourceEditorSaving: false, resourceEditorError: message });
        toast.error(failureText(`Failed to apply ${target.kind}`, error));
      }
    },

    openDeleteResource: (target) => set({ deleteResourceTarget: target, deleteResourceContext: get().currentContext }),
    closeDeleteResource: () => set({ deleteResourceTarget: null, deleteResourceContext: '' }),

    confirmDeleteResource: async () => {
      const target = get().deleteResourceTarget;
      if (!target) return;
      try {
        await rpc('resources.delete', refParams(get().deleteResourceContext, target));
      } catch (error) {
        toast.error(failureText(`Failed to delete ${target.kind}`, error));
        throw error;
      }
      await get().refreshResourceKind(target.kind);
      toast.success(`${target.kind} ${target.name} deleted`);
      if (get().deleteResourceTarget === target) set({ deleteResourceTarget: null });
      get().closeInspector();
    },

    // Every kind reloads the list it is shown in, workloads included, so a
    // deleted or created object does not linger in (or miss from) its view.
    refreshResourceKind: async (kind) => {
      const spec = kindSpec(kind);
      if (!spec) return;
      markChanged();
      const state = get();
      await (state[listKinds[spec.list].loader] as Loader)();
      if (spec.networking) await state.loadNetworkingCounts();
    },
  };
};
