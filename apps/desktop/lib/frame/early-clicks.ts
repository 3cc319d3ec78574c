// Runs before the first paint, beside the preferences: the sidebar is drawn
// from the page itself before its bundles have taken it over, and a click on
// one of its entries then finds no handler. Such a click is remembered (the
// last one), and the sidebar opens that entry as soon as it is live.
export const EARLY_CLICKS_SCRIPT = `(function(){document.addEventListener('click',function(e){if(window.__lumavaneLive)return;var t=e.target;var b=t&&t.closest&&t.closest('[data-testid^="nav-item-"]');if(b)window.__lumavaneEarlyClick={id:b.getAttribute('data-testid').slice(9),own:!!(e.ctrlKey||e.metaKey)}},true)})();`;

export interface EarlyClick {
  id: string;
  own: boolean;
}

declare global {
  interface Window {
    __lumavaneLive?: boolean;
    __lumavaneEarlyClick?: EarlyClick;
  }
}

// The sidebar is live from here on; the entry clicked before, if any.
export function takeEarlyClick(): EarlyClick | undefined {
  window.__lumavaneLive = true;
  const early = window.__lumavaneEarlyClick;
  delete window.__lumavaneEarlyClick;
  return early;
}
