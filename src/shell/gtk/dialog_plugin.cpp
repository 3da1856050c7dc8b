#include "shell/gtk/dialog_plugin.h"

#include "shell/plugins/dialog/dialog_options.h"
#include "shell/gtk/dialogs.h"

#include <utility>

namespace vellomar::shell {

Plugin dialog_plugin(std::function<GtkWindow*()> parent, std::function<plugins::FsScope*()> scope)
{
    Plugin plugin;
    plugin.name = "dialog";
    auto arguments = [](const CommandCall& call) -> const json::Value& {
        static const json::Value empty = json::Object{};
        const json::Value* args = std::get_if<json::Value>(&call.payload);
        return args ? *args : empty;
    };
    plugin.commands["open"] = [parent, scope, arguments](CommandCall& call) {
        auto options = open_dialog_options(call.name, arguments(call));
        if (!options)
            return call.answer.reject(options.error());
        show_open_dialog(parent(), *options, scope(), std::move(call.answer));
    };
    plugin.commands["save"] = [parent, scope, arguments](CommandCall& call) {
        auto options = save_dialog_options(call.name, arguments(call));
        if (!options)
            return call.answer.reject(options.error());
        show_save_dialog(parent(), *options, scope(), std::move(call.answer));
    };
    for (auto [name, question] : {std::pair{"ask", Question::Ask}, std::pair{"confirm", Question::Confirm},
                                  std::pair{"message", Question::Message}}) {
        plugin.commands[name] = [parent, arguments, question](CommandCall& call) {
            auto options = message_dialog_options(call.name, arguments(call));
            if (!options)
                return call.answer.reject(options.error());
            show_message_dialog(parent(), question, *options, std::move(call.answer));
        };
    }
    return plugin;
}

}  // namespace vellomar::shell
