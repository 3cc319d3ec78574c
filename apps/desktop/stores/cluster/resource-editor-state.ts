// Fields and actions of the generic resource editor and its delete dialog.

import type { ResourceCapabilities } from '@/lib/engine-api';
import type { ResourceRef, ResourceTarget } from '@/lib/resources/resource-kinds';

export interface ResourceEditorFields {
  resourceEditorTarget: ResourceTarget | null;
  // The contexts the editor and the delete dialog were opened in: they act there only.
  resourceEditorContext: string;
  deleteResourceContext: string;
  resourceEditorYaml: string;
  resourceEditorCapabilities: ResourceCapabilities | null;
  resourceEditorCapabilityWarning: string | null;
  isResourceEditorLoading: boolean;
  isResourceEditorValidating: boolean;
  resourceEditorValidationSuccess: boolean;
  isResourceEditorSaving: boolean;
  resourceEditorError: string | null;
  deleteResourceTarget: ResourceRef | null;
}

export interface ResourceEditorActions {
  openResourceEditor: (target: ResourceTarget) => Promise<void>;
  closeResourceEditor: () => void;
  setResourceEditorYaml: (text: string) => void;
  validateResourceEditor: () => Promise<void>;
  applyResourceEditor: () => Promise<void>;
  openDeleteResource: (target: ResourceRef) => void;
  closeDeleteResource: () => void;
  // Rejects, after its toast, when the engine refuses.
  confirmDeleteResource: () => Promise<void>;
  refreshResourceKind: (kind: string) => Promise<void>;
}

export const resourceEditorFields = (): ResourceEditorFields => ({
  resourceEditorTarget: null,
  resourceEditorContext: '',
  deleteResourceContext: '',
  resourceEditorYaml: '',
  resourceEditorCapabilities: null,
  resourceEditorCapabilityWarning: null,
  isResourceEditorLoading: false,
  isResourceEditorValidating: false,
  resourceEditorValidationSuccess: false,
  isResourceEditorSaving: false,
  resourceEditorError: null,
  deleteResourceTarget: null,
});
