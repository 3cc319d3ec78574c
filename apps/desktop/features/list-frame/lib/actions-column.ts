// The row actions column of a list: its menu draws inside the cell, so the
// column never gives way and is never cut.

import type { ReactNode } from 'react';
import type { ListColumn } from '../components/list-table';

export function rowActionsColumn<T>(cell: (row: T) => ReactNode): ListColumn<T> {
  return { id: 'actions', header: '', ownsClicks: true, keepWhole: true, width: 28, className: 'w-10', cell };
}
