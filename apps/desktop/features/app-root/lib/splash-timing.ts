// How long the splash stays on screen at a first start, and its fade; the
// browser tests move the page's clock by them.
export const SPLASH_SHOW_MS = 1_100;
export const SPLASH_FADE_MS = 350;
