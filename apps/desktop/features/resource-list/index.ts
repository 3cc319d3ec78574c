export { ResourceListView, type ResourceColumn, type ResourceListViewProps } from './components/resource-list-view';
export { ListScreen, type ListScreenSpec } from './components/list-screen';
export { Chip, Dash, More, Muted, Tip, toneClass, type Tint, type Tone } from './components/cells';
export { useListKind, type ListKindState } from './hooks/use-list-kind';
export { useRowActions, type RowActionHandlers, type RowActionOptions } from './hooks/use-row-actions';
export { resourceActions, useResourceActions, type ResourceActions } from './hooks/use-resource-actions';
export { describeCommand, getCommand, moreText, plural } from './lib/commands';
export { resourceEmptyState, type ResourceEmptyInputs } from './lib/resource-empty-state';
export {
  compareSortValues,
  resourcePipelineSpec,
  type ResourceFilter,
  type ResourceRowAccess,
  type ResourceScope,
  type ResourceStatus,
  type SearchField,
  type SortValue,
} from './lib/resource-list-spec';
