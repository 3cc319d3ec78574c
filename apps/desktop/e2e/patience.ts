// How long the browser tests wait for anything the machine has to do: a page
// to draw, the engine to answer, the cluster to settle. A bound that only
// stops a test that hangs; on a loaded machine the same steps take longer, and
// no step waits for less.
export const patience = 60_000;

// One test's bound: room for several such waits in a row.
export const testPatience = 4 * patience;
