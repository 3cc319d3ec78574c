export { ListTable, type ListColumn, type ListTableProps } from './components/list-table';
export { ListToolbar, type ListToolbarProps, type PillItem, type PillMarker } from './components/list-toolbar';
export { ListFooter, readNotice, unreadableReason, type ListFooterProps } from './components/list-footer';
export { useLiveList, type LiveListState } from './hooks/use-live-list';
export { NotCurrentBanner } from './components/not-current-banner';
export { NarrowedScopeBanner } from './components/narrowed-scope-banner';
export { namespaceColumnFit } from './lib/column-fit';
export { useNarrowedScope } from './hooks/use-narrowed-scope';
export { footerNamespace, narrowEmptyState } from './lib/narrowed-texts';
export { SelectionBar, type SelectionBarProps } from './components/selection-bar';
export {
  useListFrame,
  type ListFrame,
  type ListFrameOptions,
  type SortState,
  type SpecInputs,
} from './hooks/use-list-frame';
export {
  ListPipeline,
  compareText,
  directed,
  namespaceScope,
  searchMatcher,
  type PipelineSpec,
  type PipelineView,
  type Pill,
  type SortDirection,
} from './lib/list-pipeline';
export {
  PAGE_SIZE_CHOICES,
  headerCheck,
  pageWindow,
  rangeText,
  togglePage,
  toggleKey,
  type PageWindow,
} from './lib/paging';
export { compareReady, readyRatio, readyTone, viewPods, type WorkloadRef } from './lib/workload-rows';
export {
  workloadEmptyState,
  type WorkloadEmptyInputs,
  type WorkloadEmptyState,
  type WorkloadEmptyTexts,
} from './lib/workload-empty-state';
export { NamespaceHint } from './components/namespace-hint';
export { PanelEmptyState, type PanelTexts } from './components/panel-empty-state';
export { countIgnoringCase, otherNamespaces } from './lib/namespace-counts';
export { CreateButton } from './components/create-button';
export { rowActionsColumn } from './lib/actions-column';
export { isMenuKey, rowKeyAction, type RowKeyAction } from './lib/row-keys';
