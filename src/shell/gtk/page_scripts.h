#pragma once

// Scripts that the shell places in the page.

namespace vellomar::shell::scripts {

// The opener's click rule. It listens on the window in the bubbling phase, so it sees only clicks
// that the page did not handle: a primary-button click without Meta or Alt on a link that has an
// address, opens a new window or is clicked with Ctrl or Shift, and has one of the four schemes,
// goes to the system's default handler instead of the web view.
inline constexpr const char* opener_click = R"JS(
(() => {
  const schemes = new Set(["http:", "https:", "mailto:", "tel:"]);
  const text = (v) => (typeof v === "string" ? v : v && typeof v.baseVal === "string" ? v.baseVal : "");
  window.addEventListener("click", (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = event.composedPath().find((n) => n instanceof Element && n.localName === "a");
    if (!link || !(link.hasAttribute("href") || link.hasAttribute("xlink:href"))) return;
    const target = text(link.target);
    if (target !== "_blank" && !event.ctrlKey && !event.shiftKey) return;
    let url;
    try {
      url = new URL(text(link.href), document.baseURI);
    } catch {
      return;
    }
    if (!schemes.has(url.protocol)) return;
    event.preventDefault();
    const bridge = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.vellomar;
    if (bridge) bridge.postMessage({ cmd: "plugin:opener|open_url", args: { url: url.href } }).catch(() => {});
  });
})();
)JS";

// The document's `lang` for the native dialogs, sent at once and again whenever it changes. It
// runs in a script world of its own (page_language_world), where the handler it posts to exists;
// the page's own scripts can neither reach the handler nor change what the DOM answers here.
inline constexpr const char* page_language_world = "vellomar-language";
inline constexpr const char* page_language_handler = "vellomarLanguage";
inline constexpr const char* page_language = R"JS(
(() => {
  const root = document.documentElement;
  if (!root) return;
  const post = () => window.webkit.messageHandlers.vellomarLanguage.postMessage(root.lang);
  post();
  new MutationObserver(post).observe(root, { attributes: true, attributeFilter: ["lang"] });
})();
)JS";

}  // namespace vellomar::shell::scripts
