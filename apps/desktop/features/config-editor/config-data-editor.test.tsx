import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { EditorView } from '@codemirror/view';
import { codeEditorText, setCodeEditorText } from '@/components/ui/code-editor';
import { useClusterStore } from '@/stores/cluster-store';
import { ConfigDataEditor } from './components/config-data-editor';
import type { ConfigDataTarget } from './lib/use-config-data-editor';

const engine = vi.hoisted(() => ({ rpc: vi.fn() }));
vi.mock('@/lib/engine-api', () => engine);
const toast = vi.hoisted(() => ({ success: vi.fn(), error: vi.fn() }));
vi.mock('sonner', () => ({ toast }));

const configMap: ConfigDataTarget = { kind: 'ConfigMap', name: 'web', namespace: 'shop' };
const secret: ConfigDataTarget = {
  kind: 'Secret',
  name: 'db',
  namespace: 'shop',
  summary: { type: 'kubernetes.io/basic-auth', keys: ['password', 'username'] },
};

// Answers per method; a function answer is called with the params.
function answer(table: Record<string, unknown>) {
  engine.rpc.mockImplementation(async (method: string, params: unknown) => {
    const reply = table[method];
    if (reply instanceof Error) throw reply;
    return typeof reply === 'function' ? (reply as (p: unknown) => unknown)(params) : reply;
  });
}
// An edit of a value, then leaving it: the text is read out at once.
function typeValue(field: HTMLElement, text: string) {
  act(() => setCodeEditorText(field, text));
  fireEvent.blur(field);
}
const methodsCalled = () => engine.rpc.mock.calls.map((call) => call[0]);

function mount(target: ConfigDataTarget) {
  const onClose = vi.fn();
  const onSaved = vi.fn();
  const onDirtyChange = vi.fn();
  render(<ConfigDataEditor target={target} onClose={onClose} onSaved={onSaved} onDirtyChange={onDirtyChange} />);
  return { onClose, onSaved, onDirtyChange };
}

const saveButton = () => screen.getByRole('button', { name: /Save changes|Saving.../ }) as HTMLButtonElement;

beforeEach(() => {
  useClusterStore.setState({ currentContext: 'kind-a' });
  engine.rpc.mockReset();
  toast.success.mockReset();
});
afterEach(cleanup);

describe('ConfigDataEditor with a ConfigMap', () => {
  const loaded = {
    name: 'web',
    namespace: 'shop',
    resourceVersion: '41',
    immutable: false,
    data: { 'z.conf': 'z', 'a.conf': 'line 1\nline 2' },
    binaryData: { 'logo.png': 'iVBORw==' },
  };

  it('loads the data sorted by key and saves it with the version read and the binary data as loaded', async () => {
    answer({ 'configmaps.editData': loaded, 'configmaps.apply': { resourceVersion: '42' } });
    const { onClose, onSaved } = mount(configMap);
    await screen.findByLabelText('Key 1');
    expect(engine.rpc).toHaveBeenCalledWith('configmaps.editData', {
      contextName: 'kind-a',
      namespace: 'shop',
      name: 'web',
    });
    expect((screen.getByLabelText('Key 1') as HTMLInputElement).value).toBe('a.conf');
    expect(screen.getByText('2 lines')).toBeTruthy();
    expect(screen.getByText('Binary keys preserved: logo.png')).toBeTruthy();
    expect(screen.getByText('No changes')).toBeTruthy();

    fireEvent.change(screen.getByLabelText('Key 2'), { target: { value: ' z2.conf ' } });
    expect(screen.getByText('Unsaved changes')).toBeTruthy();
    fireEvent.click(saveButton());
    await waitFor(() => expect(onClose).toHaveBeenCalledTimes(1));
    expect(engine.rpc).toHaveBeenLastCalledWith('configmaps.apply', {
      contextName: 'kind-a',
      namespace: 'shop',
      name: 'web',
      resourceVersion: '41',
      data: { 'a.conf': 'line 1\nline 2', 'z2.conf': 'z' },
      binaryData: { 'logo.png': 'iVBORw==' },
    });
    expect(toast.success).toHaveBeenCalledWith('ConfigMap updated');
    expect(onSaved).toHaveBeenCalledTimes(1);
  });

  it('keeps the user text and shows the message when the server refuses the save', async () => {
    const refusal = new Error('the object has been modified; please apply your changes to the latest version');
    answer({ 'configmaps.editData': loaded, 'configmaps.apply': refusal });
    const { onClose } = mount(configMap);
    typeValue(await screen.findByLabelText('Value 2'), 'my edit');
    fireEvent.click(saveButton());
    expect((await screen.findByRole('alert')).textContent).toBe(refusal.message);
    expect(codeEditorText(screen.getByLabelText('Value 2'))).toBe('my edit');
    expect(screen.getByText('Unsaved changes')).toBeTruthy();
    expect(onClose).not.toHaveBeenCalled();
    expect(methodsCalled()).toEqual(['configmaps.editData', 'configmaps.apply']);
  });

  it('is dirty from the first keystroke in a value and saves the value typed up to the click', async () => {
    answer({ 'configmaps.editData': loaded, 'configmaps.apply': { resourceVersion: '42' } });
    const { onClose, onDirtyChange } = mount(configMap);
    const value = await screen.findByLabelText('Value 2');
    act(() => setCodeEditorText(value, 'z!'));
    expect(onDirtyChange).toHaveBeenLastCalledWith(true);
    expect(screen.getByText('Unsaved changes')).toBeTruthy();
    act(() => setCodeEditorText(value, 'z!!'));
    fireEvent.click(saveButton());
    await waitFor(() => expect(onClose).toHaveBeenCalledTimes(1));
    expect(engine.rpc).toHaveBeenLastCalledWith(
      'configmaps.apply',
      expect.objectContaining({ data: { 'a.conf': 'line 1\nline 2', 'z.conf': 'z!!' } }),
    );
  });

  it('saves the bytes of a value with CRLF and lone CR as loaded, except what was typed', async () => {
    const windows = { ...loaded, data: { 'a.ini': 'k=1\r\nl=2\r\n', 'b.txt': 'old\rmac\r' }, binaryData: {} };
    answer({ 'configmaps.editData': windows, 'configmaps.apply': { resourceVersion: '42' } });
    const { onClose } = mount(configMap);
    const value = await screen.findByLabelText('Value 1');
    // One character typed after "k=" (the editor counts a line break as one).
    act(() => {
      EditorView.findFromDOM(value)!.dispatch({ changes: { from: 2, insert: '9' }, userEvent: 'input' });
    });
    fireEvent.blur(value);
    fireEvent.click(saveButton());
    await waitFor(() => expect(onClose).toHaveBeenCalledTimes(1));
    expect(engine.rpc).toHaveBeenLastCalledWith(
      'configmaps.apply',
      expect.objectContaining({ data: { 'a.ini': 'k=91\r\nl=2\r\n', 'b.txt': 'old\rmac\r' } }),
    );
  });

  it('blocks saving while a key is invalid and shows why', async () => {
    answer({ 'configmaps.editData': loaded });
    mount(configMap);
    fireEvent.change(await screen.findByLabelText('Key 1'), { target: { value: 'a/b' } });
    expect(screen.getByTestId('config-data-validation').textContent).toBe(
      'Key "a/b" may only contain letters, numbers, dots, dashes, and underscores.',
    );
    expect(saveButton().disabled).toBe(true);
    fireEvent.click(screen.getByText('Add key'));
    fireEvent.change(screen.getByLabelText('Key 1'), { target: { value: 'a' } });
    expect(screen.getByTestId('config-data-validation').textContent).toBe('Every data entry needs a key.');
    fireEvent.click(screen.getByLabelText('Remove entry'));
    expect(screen.queryByTestId('config-data-validation')).toBeNull();
    expect(saveButton().disabled).toBe(false);
  });

  it('disables the form of an immutable ConfigMap', async () => {
    answer({ 'configmaps.editData': { ...loaded, immutable: true } });
    mount(configMap);
    await screen.findByLabelText('Key 1');
    expect(screen.getByText('This ConfigMap is immutable and cannot be edited.')).toBeTruthy();
    expect((screen.getByLabelText('Key 1') as HTMLInputElement).disabled).toBe(true);
    expect(saveButton().disabled).toBe(true);
  });

  it('shows a load failure and leaves the form empty', async () => {
    answer({ 'configmaps.editData': new Error('Failed to get config map: forbidden') });
    mount(configMap);
    expect((await screen.findByRole('alert')).textContent).toBe('Failed to get config map: forbidden');
    expect(screen.queryByLabelText('Key 1')).toBeNull();
  });
});

describe('ConfigDataEditor with a Secret', () => {
  const revealed = {
    name: 'db',
    namespace: 'shop',
    resourceVersion: '7',
    type: 'kubernetes.io/basic-auth',
    entries: [
      { key: 'username', value: 'admin', binary: false },
      { key: 'cert', value: 'AAEC', binary: true },
    ],
  };

  it.each([
    [{ type: 'Opaque', keys: ['a', 'b'], dataKeyCount: 2 }, '2 keys · type Opaque'],
    // The engine lists secrets without their key names.
    [{ type: 'Opaque', keys: [], dataKeyCount: 3 }, '3 keys · type Opaque'],
    [{ type: 'Opaque' }, '0 keys · type Opaque'],
  ])('counts the keys of the row %j before a reveal', (summary, shown) => {
    mount({ ...secret, summary });
    expect(screen.getByText(shown)).toBeTruthy();
  });

  it('fetches nothing until the values are revealed, then masks them until shown', async () => {
    answer({ 'secrets.reveal': revealed });
    mount(secret);
    expect(screen.getByText('Secret values are hidden')).toBeTruthy();
    expect(screen.getByText('2 keys · type kubernetes.io/basic-auth')).toBeTruthy();
    expect(engine.rpc).not.toHaveBeenCalled();
    expect(saveButton().disabled).toBe(true);

    fireEvent.click(screen.getByText('Reveal values'));
    await screen.findByLabelText('Key 1');
    expect(methodsCalled()).toEqual(['secrets.reveal']);
    expect((screen.getByLabelText('Key 1') as HTMLInputElement).value).toBe('cert');
    expect(screen.getByText('base64')).toBeTruthy();
    // The value editors are made in an effect after the rows are drawn.
    const value = await screen.findByLabelText('Value 2');
    expect(codeEditorText(value)).toBe('•••••');
    expect(value.getAttribute('contenteditable')).toBe('false');
    fireEvent.click(screen.getAllByLabelText('Show value')[1]!);
    expect(codeEditorText(value)).toBe('admin');
    expect(value.getAttribute('contenteditable')).toBe('true');
  });

  it('saves the trimmed keys with their binary marks and the revealed version', async () => {
    answer({ 'secrets.reveal': revealed, 'secrets.apply': { resourceVersion: '8' } });
    const { onClose } = mount(secret);
    fireEvent.click(screen.getByText('Reveal values'));
    fireEvent.change(await screen.findByLabelText('Key 2'), { target: { value: ' user ' } });
    fireEvent.click(saveButton());
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(engine.rpc).toHaveBeenLastCalledWith('secrets.apply', {
      contextName: 'kind-a',
      namespace: 'shop',
      name: 'db',
      resourceVersion: '7',
      entries: [
        { key: 'cert', value: 'AAEC', binary: true },
        { key: 'user', value: 'admin', binary: false },
      ],
    });
    expect(toast.success).toHaveBeenCalledWith('Secret updated');
  });

  it('checks the values typed up to the click before saving', async () => {
    answer({ 'secrets.reveal': revealed });
    mount(secret);
    fireEvent.click(screen.getByText('Reveal values'));
    fireEvent.click((await screen.findAllByLabelText('Show value'))[0]!);
    const value = await screen.findByLabelText('Value 1');
    act(() => setCodeEditorText(value, 'not base64!'));
    await act(async () => fireEvent.click(saveButton()));
    expect(methodsCalled()).toEqual(['secrets.reveal']);
  });

  it('blocks a binary value edited into text that is not base64', async () => {
    answer({ 'secrets.reveal': revealed });
    mount(secret);
    fireEvent.click(screen.getByText('Reveal values'));
    fireEvent.click((await screen.findAllByLabelText('Show value'))[0]!);
    typeValue(await screen.findByLabelText('Value 1'), 'not base64!');
    expect(screen.getByTestId('config-data-validation').textContent).toBe('Value for "cert" is not valid base64.');
    expect(saveButton().disabled).toBe(true);
  });
});

describe('closing the editor', () => {
  const loaded = { name: 'web', namespace: 'shop', resourceVersion: '1', data: { a: '1' } };

  it.each([
    ['Cancel', () => fireEvent.click(screen.getByText('Cancel'))],
    ['the close button', () => fireEvent.click(screen.getByLabelText('Close editor'))],
  ])('%s is a close request of the drawer, which knows the form is dirty', async (_name, close) => {
    answer({ 'configmaps.editData': loaded });
    const { onClose, onDirtyChange } = mount(configMap);
    typeValue(await screen.findByLabelText('Value 1'), 'edited');
    expect(onDirtyChange).toHaveBeenLastCalledWith(true);
    close();
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(codeEditorText(screen.getByLabelText('Value 1'))).toBe('edited');
  });

  it('leaves Escape to the drawer', async () => {
    answer({ 'configmaps.editData': loaded });
    const { onClose } = mount(configMap);
    await screen.findByLabelText('Key 1');
    const press = new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true });
    window.dispatchEvent(press);
    expect(press.defaultPrevented).toBe(false);
    expect(onClose).not.toHaveBeenCalled();
  });

  it('ignores every close while a save runs and reports clean before closing after it', async () => {
    let finish: (value: unknown) => void = () => {};
    answer({ 'configmaps.editData': loaded, 'configmaps.apply': () => new Promise((resolve) => (finish = resolve)) });
    const { onClose, onDirtyChange } = mount(configMap);
    typeValue(await screen.findByLabelText('Value 1'), 'edited');
    fireEvent.click(saveButton());
    await screen.findByText('Saving...');
    const press = new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true });
    document.body.dispatchEvent(press);
    expect(press.defaultPrevented).toBe(true);
    fireEvent.click(screen.getByText('Cancel'));
    expect(onClose).not.toHaveBeenCalled();
    onClose.mockImplementation(() => expect(onDirtyChange).toHaveBeenLastCalledWith(false));
    await act(async () => finish({ resourceVersion: '2' }));
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});
