// Browsing earlier commands with the arrow keys: Up steps back from the
// newest, Down steps forward and past the newest restores the typed draft.

export interface Browse {
  index: number; // -1 = not browsing
  draft: string;
  input: string;
}

export function browseUp(commands: readonly string[], state: Browse): Browse {
  if (commands.length === 0) return state;
  if (state.index === -1) {
    const index = commands.length - 1;
    return { index, draft: state.input, input: commands[index]! };
  }
  const index = Math.max(0, state.index - 1);
  return { ...state, index, input: commands[index]! };
}

export function browseDown(commands: readonly string[], state: Browse): Browse {
  if (state.index === -1) return state;
  const index = state.index + 1;
  if (index >= commands.length) return { index: -1, draft: state.draft, input: state.draft };
  return { ...state, index, input: commands[index]! };
}
