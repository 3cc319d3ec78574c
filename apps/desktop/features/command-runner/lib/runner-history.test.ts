import { describe, expect, it } from 'vitest';
import { browseDown, browseUp, type Browse } from './runner-history';

const commands = ['ls', 'pwd'];
const typed: Browse = { index: -1, draft: 'ec', input: 'ec' };

function press(keys: string, start: Browse = typed, list: readonly string[] = commands): Browse {
  let state = start;
  for (const key of keys) state = key === 'U' ? browseUp(list, state) : browseDown(list, state);
  return state;
}

describe('history keys', () => {
  it.each([
    ['Up shows the newest command', 'U', 'pwd', 1],
    ['Up twice shows the older one', 'UU', 'ls', 0],
    ['Up three times stays at the oldest', 'UUU', 'ls', 0],
    ['then Down twice restores the draft', 'UUUDD', 'ec', -1],
    ['Down while not browsing does nothing', 'D', 'ec', -1],
    ['Down from the newest stops browsing', 'UD', 'ec', -1],
  ])('%s', (_, keys, input, index) => {
    const state = press(keys);
    expect(state.input).toBe(input);
    expect(state.index).toBe(index);
  });

  it('does nothing with an empty history', () => {
    expect(press('UD', typed, [])).toEqual(typed);
  });
});
