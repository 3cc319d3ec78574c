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
