#include "shell/gtk/script_bridge.h"

#include "base/gobject_ref.h"
#include "json/reader.h"
#include "shell/gtk/main_thread.h"

#include <memory>
#include <string>

namespace vellomar::shell {

namespace {

// The reply of one script message, settled on the main thread whatever thread answers.
struct ScriptReply {
    WebKitScriptMessageReply* reply;
    JSCContext* context;

    ScriptReply(WebKitScriptMessageReply* r, JSCContext* c)
        : reply(webkit_script_message_reply_ref(r)), context(JSC_CONTEXT(g_object_ref(c)))
    {
    }
    ~ScriptReply()
    {
        webkit_script_message_reply_unref(reply);
        g_object_unref(context);
    }
    ScriptReply(const ScriptReply&) = delete;
    ScriptReply& operator=(const ScriptReply&) = delete;

    void send(const Answer& answer)
    {
        if (answer) {
            // The answer's compact JSON text; the page parses it.
            JSCValue* value = jsc_value_new_string(context, answer->c_str());
            webkit_script_message_reply_return_value(reply, value);
            g_object_unref(value);
        } else {
            webkit_script_message_reply_return_error_message(reply, answer.error().c_str());
        }
    }
};

AnswerChannel channel_for(WebKitScriptMessageReply* reply, JSCContext* context)
{
    auto pending = std::make_shared<ScriptReply>(reply, context);
    return AnswerChannel([pending](Answer answer) mutable {
        on_main_thread([pending = std::move(pending), answer = std::move(answer)]() { pending->send(answer); });
    });
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data)
{
    const auto& dispatch = *static_cast<const CallDispatch*>(data);
    JSCContext* context = jsc_value_get_context(message);
    AnswerChannel answer = channel_for(reply, context);

    if (!jsc_value_is_object(message)) {
        answer.reject("The command bridge expects { cmd, args }");
        return TRUE;
    }
    auto cmd = base::GRef<JSCValue>::adopt(jsc_value_object_get_property(message, "cmd"));
    if (!jsc_value_is_string(cmd.get())) {
        answer.reject("The command bridge expects { cmd, args }");
        return TRUE;
    }
    char* name = jsc_value_to_string(cmd.get());
    CommandCall call{name, json::Value(json::Object{}), std::move(answer)};
    g_free(name);

    auto args = base::GRef<JSCValue>::adopt(jsc_value_object_get_property(message, "args"));
    if (!jsc_value_is_undefined(args.get())) {
        if (jsc_value_is_array_buffer(args.get()) || jsc_value_is_typed_array(args.get())) {
            call.payload = RawBytes{};
        } else {
            char* text = jsc_value_to_json(args.get(), 0);
            auto parsed = json::parse(text ? text : "null");
            g_free(text);
            if (!parsed) {
                call.answer.reject("The command's arguments are not JSON: " + parsed.error());
                return TRUE;
            }
            call.payload = std::move(*parsed);
        }
    }
    dispatch(call);
    return TRUE;
}

}  // namespace

void install_script_bridge(WebKitUserContentManager* content, CallDispatch dispatch)
{
    g_signal_connect_data(
        content, (std::string("script-message-with-reply-received::") + bridge_name).c_str(),
        G_CALLBACK(&on_script_message), new CallDispatch(std::move(dispatch)),
        [](gpointer data, GClosure*) { delete static_cast<CallDispatch*>(data); }, GConnectFlags(0));
    webkit_user_content_manager_register_script_message_handler_with_reply(content, bridge_name, nullptr);
}

}  // namespace vellomar::shell
