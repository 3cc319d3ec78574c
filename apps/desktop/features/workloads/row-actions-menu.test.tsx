import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { Trash2, FileText } from 'lucide-react';
import { afterEach, describe, expect, it, vi } from 'vitest';

vi.mock('sonner', () => ({ toast: { success: vi.fn(), error: vi.fn(), info: vi.fn() } }));

import { RowActionsMenu } from './components/row-actions-menu';

afterEach(cleanup);

describe('RowActionsMenu from the keyboard', () => {
  it('takes the focus in, wraps with the arrows, and gives it back to its button on Escape or a choice', async () => {
    vi.useFakeTimers();
    const logs = vi.fn(() => expect(document.activeElement).toBe(trigger()));
    const trigger = () => screen.getByRole('button', { name: 'Actions for web' });
    try {
      render(
        <RowActionsMenu
          name="web"
          namespace="shop"
          upwardBelow={0}
          items={[{ title: 'View Logs', icon: FileText, onSelect: logs }]}
          commands={() => [['Describe', 'kubectl describe pod web']]}
          trailing={[{ title: 'Delete Pod', icon: Trash2, destructive: true, onSelect: () => {} }]}
        />,
      );
      fireEvent.click(trigger());
      await act(async () => vi.runOnlyPendingTimers());
      const item = (name: string) => screen.getByRole('menuitem', { name: new RegExp(name) });
      expect(document.activeElement).toBe(item('View Logs'));
      fireEvent.keyDown(document.activeElement!, { key: 'ArrowUp' });
      expect(document.activeElement).toBe(item('Delete Pod'));
      fireEvent.keyDown(document.activeElement!, { key: 'Home' });
      fireEvent.keyDown(document.activeElement!, { key: 'ArrowDown' });
      expect(document.activeElement).toBe(item('Quick kubectl CLI'));
      fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
      expect(screen.queryByRole('menu')).toBeNull();
      expect(document.activeElement).toBe(trigger());

      fireEvent.click(trigger());
      await act(async () => vi.runOnlyPendingTimers());
      fireEvent.click(item('View Logs'));
      expect(logs).toHaveBeenCalledTimes(1);
      expect(screen.queryByRole('menu')).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });
});
