// Runs before the first paint: applies the stored font size and reduced-motion
// preference to the root element, so the page is drawn at the user's size
// before any bundle has loaded. Any failure leaves the defaults.
export const PREFERENCES_SCRIPT = `(function(){try{var t=localStorage.getItem('lumavane-preferences');if(!t)return;var p=JSON.parse(t);var s=(p&&p.state)||{};var r=document.documentElement;if(s.fontSize)r.setAttribute('data-font-size',String(s.fontSize));if(s.reducedMotion===true)r.setAttribute('data-reduced-motion','true')}catch(e){}})();`;
