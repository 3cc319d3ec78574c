import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { filterOptions, SelectMenu, type SelectOption } from './select-menu';

const options: SelectOption[] = [
  { value: 'tcp', label: 'TCP', badge: 'default' },
  { value: 'udp', label: 'UDP' },
  { value: 'sctp', label: 'SCTP' },
];

afterEach(cleanup);

function renderMenu(props: Partial<Parameters<typeof SelectMenu>[0]> = {}) {
  const onChange = vi.fn();
  render(
    <div>
      <span>outside</span>
      <SelectMenu
        value="udp"
        onChange={onChange}
        options={options}
        ariaLabel="protocol"
        triggerTestId="trigger"
        optionTestId={(v) => `option-${v}`}
        {...props}
      />
    </div>,
  );
  return { onChange, trigger: screen.getByTestId('trigger') };
}

describe('filterOptions', () => {
  it.each([
    ['', ['TCP', 'UDP', 'SCTP']],
    ['   ', ['TCP', 'UDP', 'SCTP']],
    [' C ', ['TCP', 'SCTP']],
    ['Ud', ['UDP']],
    ['x', []],
  ])('query %j keeps %j', (query, labels) => {
    expect(filterOptions(options, query).map((o) => o.label)).toEqual(labels);
  });
});

describe('SelectMenu', () => {
  it('shows the chosen label, or the placeholder when the value matches nothing', () => {
    const { trigger } = renderMenu();
    expect(trigger.textContent).toBe('UDP');
    cleanup();
    const again = renderMenu({ value: 'icmp' });
    expect(again.trigger.textContent).toBe('Select...');
  });

  it('chooses an option, marks the chosen one selected and closes', () => {
    const { onChange, trigger } = renderMenu();
    fireEvent.click(trigger);
    expect(trigger.getAttribute('aria-expanded')).toBe('true');
    expect(screen.getByTestId('option-udp').getAttribute('aria-selected')).toBe('true');
    expect(screen.getByTestId('option-tcp').getAttribute('aria-selected')).toBe('false');
    expect(screen.getByText('default')).toBeTruthy();
    fireEvent.click(screen.getByTestId('option-sctp'));
    expect(onChange).toHaveBeenCalledWith('sctp');
    expect(screen.queryByRole('listbox')).toBeNull();
  });

  it('closes on Escape and on a press outside without changing the value', () => {
    const { onChange, trigger } = renderMenu();
    fireEvent.click(trigger);
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(screen.queryByRole('listbox')).toBeNull();
    fireEvent.click(trigger);
    fireEvent.mouseDown(screen.getByText('outside'));
    expect(screen.queryByRole('listbox')).toBeNull();
    expect(onChange).not.toHaveBeenCalled();
  });

  it('focuses the search, shows the empty label for no match, and forgets the query on close', () => {
    const { trigger } = renderMenu({ searchable: true, emptyLabel: 'Nothing here' });
    fireEvent.click(trigger);
    const search = screen.getByLabelText('Search protocol');
    expect(document.activeElement).toBe(search);
    fireEvent.change(search, { target: { value: 'zzz' } });
    expect(screen.getByText('Nothing here')).toBeTruthy();
    fireEvent.click(trigger);
    fireEvent.click(trigger);
    expect(screen.getAllByRole('option')).toHaveLength(3);
  });

  it('names the search after the word options without an accessible name', () => {
    render(<SelectMenu value="" onChange={() => {}} options={options} searchable triggerTestId="t" />);
    fireEvent.click(screen.getByTestId('t'));
    expect(screen.getByLabelText('Search options')).toBeTruthy();
  });

  it('never opens while disabled', () => {
    const { trigger } = renderMenu({ disabled: true });
    fireEvent.click(trigger);
    expect(screen.queryByRole('listbox')).toBeNull();
  });
});

describe('SelectMenu from the keyboard', () => {
  const active = () => {
    const id = screen.getByRole('listbox').getAttribute('aria-activedescendant');
    return id ? document.getElementById(id)?.textContent : undefined;
  };

  it('opens on the chosen option, moves with the arrows, Home and End, and chooses with Enter', () => {
    const { onChange, trigger } = renderMenu();
    fireEvent.keyDown(trigger, { key: 'ArrowDown' });
    expect(document.activeElement).toBe(screen.getByRole('listbox'));
    expect(active()).toBe('UDP');
    const list = screen.getByRole('listbox');
    fireEvent.keyDown(list, { key: 'ArrowDown' });
    expect(active()).toBe('SCTP');
    fireEvent.keyDown(list, { key: 'ArrowDown' });
    expect(active()).toBe('SCTP');
    fireEvent.keyDown(list, { key: 'Home' });
    expect(active()).toBe('TCPdefault');
    fireEvent.keyDown(list, { key: 'End' });
    fireEvent.keyDown(list, { key: 'Enter' });
    expect(onChange).toHaveBeenCalledWith('sctp');
    expect(screen.queryByRole('listbox')).toBeNull();
    expect(document.activeElement).toBe(trigger);
  });

  it('jumps to an option by its first letters', () => {
    const { onChange, trigger } = renderMenu({ value: 'tcp' });
    fireEvent.click(trigger);
    const list = screen.getByRole('listbox');
    fireEvent.keyDown(list, { key: 's' });
    expect(active()).toBe('SCTP');
    fireEvent.keyDown(list, { key: ' ' });
    expect(onChange).toHaveBeenCalledWith('sctp');
  });

  it('takes Escape before a dialog around it and gives the focus back to the trigger', () => {
    const outer = vi.fn();
    const onKey = (e: KeyboardEvent) => e.key === 'Escape' && outer();
    document.addEventListener('keydown', onKey, true);
    try {
      const { onChange, trigger } = renderMenu({ searchable: true });
      fireEvent.click(trigger);
      const search = screen.getByRole('combobox');
      fireEvent.keyDown(search, { key: 'ArrowUp' });
      fireEvent.keyDown(search, { key: 'Escape' });
      expect(screen.queryByRole('listbox')).toBeNull();
      expect(document.activeElement).toBe(trigger);
      expect(outer).not.toHaveBeenCalled();
      expect(onChange).not.toHaveBeenCalled();
    } finally {
      document.removeEventListener('keydown', onKey, true);
    }
  });
});
