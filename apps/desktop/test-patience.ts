// How long a unit test waits for a rendered outcome or a settled store: a
// bound that only stops a test that hangs, since a loaded machine may take
// seconds over a render that takes milliseconds on an idle one.
export const unitPatience = 30_000;
