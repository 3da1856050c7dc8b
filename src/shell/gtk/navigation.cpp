#include "shell/gtk/navigation.h"

#include "json/writer.h"
#include "shell/plugins/dialog/dialog_texts.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace vellomar::shell {

namespace {

std::string_view without_fragment(std::string_view uri) { return uri.substr(0, uri.find('#')); }

// The router follows the address it finds after a history change, as after the back button; it
// handles a popstate whose state is not its own as a plain change of route.
void change_route(WebKitWebView* view, const std::string& uri)
{
    std::string script = "(() => {\n"
                         "  const url = " + json::quote(uri) + ";\n"
                         "  if (location.href === url) return;\n"
                         "  history.pushState(null, \"\", url);\n"
                         "  dispatchEvent(new PopStateEvent(\"popstate\", { state: null }));\n"
                         "})();";
    webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data)
{
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    const std::string_view origin = static_cast<const char*>(data);
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const WebKitNavigationType kind = webkit_navigation_action_get_navigation_type(action);
    const char* target_text = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string target = target_text ? target_text : "";
    const char* current_text = webkit_web_view_get_uri(view);
    const std::string_view current = current_text ? current_text : "";
    const bool ours = target.starts_with(origin);
    const bool on_our_page = current.starts_with(origin);

    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        if (kind == WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED || kind == WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        if (kind != WEBKIT_NAVIGATION_TYPE_LINK_CLICKED)
            return FALSE;
        // A link to a place in the same document scrolls there; WebKit does that itself.
        if (ours && target.find('#') != std::string::npos && without_fragment(target) == without_fragment(current))
            return FALSE;
    }
    // A link click that would load a document, or any request for a new window.
    webkit_policy_decision_ignore(decision);
    if (ours && on_our_page)
        change_route(view, target);
    return TRUE;
}

// --- the context menu ---------------------------------------------------------------------

struct Labels {
    const char* cut;
    const char* copy;
    const char* paste;
    const char* select_all;
};

constexpr Labels english{"Cu_t", "_Copy", "_Paste", "Select _All"};
constexpr Labels french{"Co_uper", "_Copier", "C_oller", "Tout _sélectionner"};

const Labels& labels_for(std::string_view language)
{
    return page_language(language) == PageLanguage::French ? french : english;
}

const char* label_of(WebKitContextMenuAction action, const Labels& labels)
{
    switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_CUT: return labels.cut;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY: return labels.copy;
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE: return labels.paste;
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL: return labels.select_all;
    default: return nullptr;
    }
}

// The same entry under our label. A stock entry does what WebKit's does; one that WebKit shows
// disabled (copy without a selection) is shown disabled, through an action of ours that is off.
WebKitContextMenuItem* relabelled(WebKitContextMenuItem* item, const char* label)
{
    const WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(item);
    GAction* original = webkit_context_menu_item_get_gaction(item);
    if (!original || g_action_get_enabled(original))
        return webkit_context_menu_item_new_from_stock_action_with_label(action, label);
    GSimpleAction* off = g_simple_action_new("vellomar-disabled", nullptr);
    g_simple_action_set_enabled(off, FALSE);
    WebKitContextMenuItem* shown = webkit_context_menu_item_new_from_gaction(G_ACTION(off), label, nullptr);
    g_object_unref(off);
    return shown;
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit, gpointer)
{
    std::string language;
    if (GVariant* data = webkit_context_menu_get_user_data(menu);
        data && g_variant_is_of_type(data, G_VARIANT_TYPE_STRING))
        language = g_variant_get_string(data, nullptr);
    const Labels& labels = labels_for(language);
    const bool editable = webkit_hit_test_result_context_is_editable(hit);

    // What WebKit offers that we keep, in its order and in GTK's groups: the suggestions, the
    // clipboard's entries, select all.
    std::array<std::vector<WebKitContextMenuItem*>, 3> groups;
    for (GList* node = webkit_context_menu_get_items(menu); node; node = node->next) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(node->data);
        const WebKitContextMenuAction action = webkit_context_menu_item_get_stock_action(item);
        if (editable && action == WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS)
            groups[0].push_back(WEBKIT_CONTEXT_MENU_ITEM(g_object_ref(item)));
        else if (action == WEBKIT_CONTEXT_MENU_ACTION_COPY || (editable && label_of(action, labels)))
            groups[action == WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL ? 2 : 1].push_back(
                relabelled(item, label_of(action, labels)));
    }
    webkit_context_menu_remove_all(menu);
    for (std::size_t g = 0; g < groups.size(); ++g) {
        if (!groups[g].empty() && webkit_context_menu_get_n_items(menu) > 0)
            webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
        for (WebKitContextMenuItem* item : groups[g]) {
            webkit_context_menu_append(menu, item);
            // The suggestions were taken from the menu with a reference of ours; the new items
            // are floating and the menu sinks them.
            if (g == 0)
                g_object_unref(item);
        }
    }
    // Nothing left: no menu at all.
    return webkit_context_menu_get_n_items(menu) == 0;
}

}  // namespace

void keep_navigation_in_page(WebKitWebView* view, const char* origin)
{
    g_signal_connect(view, "decide-policy", G_CALLBACK(&on_decide_policy), const_cast<char*>(origin));
    // No other window: a request the policy did not catch still opens nothing.
    g_signal_connect(view, "create", G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* {
                         return nullptr;
                     }),
                     nullptr);
}

void use_application_context_menu(WebKitWebView* view)
{
    g_signal_connect(view, "context-menu", G_CALLBACK(&on_context_menu), nullptr);
}

}  // namespace vellomar::shell
