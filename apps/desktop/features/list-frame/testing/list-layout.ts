// jsdom lays nothing out: give the list table's scroller a viewport and every
// row a height, so the virtualised body draws its rows in tests.

import { vi } from 'vitest';

export function layOutListTable(viewport = 400, rowHeight = 40) {
  vi.spyOn(HTMLElement.prototype, 'clientHeight', 'get').mockImplementation(function (this: HTMLElement) {
    return this.dataset.testid === 'list-table' ? viewport : 0;
  });
  vi.spyOn(HTMLElement.prototype, 'offsetHeight', 'get').mockReturnValue(rowHeight);
}
