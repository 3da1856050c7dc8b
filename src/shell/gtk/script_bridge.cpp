/*
 * Connects the page's calls to the shell's command dispatch. Script messages sent with a reply to
 * the bridge handler are always refused with the foreign-frame error. Calls arrive as user
 * messages named byte_channel::call. Their parameters (name, argument text, bytes flag) become a
 * CommandCall handed to the dispatch. The call's AnswerChannel turns its answer into a JSON or
 * error reply to that same message, sent on the main thread.
 */
#include "shell/gtk/script_bridge.h"

#include "base/gobject_ref.h"
#include "json/reader.h"
#include "shell/gtk/main_thread.h"
#include "shell/web_extension/messages.h"

#include <cstring>
#include <string>

namespace vellomar::shell {

namespace {

using Message = base::GRef<WebKitUserMessage>;

gboolean on_script_message(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply* reply, gpointer)
{
    // Every message to the bridge handler gets this refusal; TRUE tells WebKit the reply has been
    // given.
    webkit_script_message_reply_return_error_message(reply, byte_channel::foreign_frame_refusal);
    return TRUE;
}

// The call's answer as the reply to its message, sent on the main thread whatever thread answers.
AnswerChannel channel_for(Message message)
{
    // The channel holds a reference to the message, so the reply can be sent long after this
    // handler returns.
    return AnswerChannel([message = std::move(message)](Answer answer) mutable {
        on_main_thread([message = std::move(message), answer = std::move(answer)] {
            // A successful answer sends its JSON text as json_reply; a failed one sends its error
            // text as error_reply.
            WebKitUserMessage* reply =
                answer
                    ? webkit_user_message_new(byte_channel::json_reply, g_variant_new_string(answer->c_str()))
                    : webkit_user_message_new(byte_channel::error_reply, g_variant_new_string(answer.error().c_str()));
            webkit_user_message_send_reply(message.get(), reply);
        });
    });
}

gboolean on_user_message(WebKitWebView*, WebKitUserMessage* message, gpointer data)
{
    if (std::strcmp(webkit_user_message_get_name(message), byte_channel::call) != 0)
        return FALSE;
    const auto& dispatch = *static_cast<const CallDispatch*>(data);
    // The channel is made before the parameters are checked, so a malformed message still gets a
    // rejection as its reply.
    AnswerChannel answer = channel_for(Message::share(message));

    GVariant* params = webkit_user_message_get_parameters(message);
    // Expected: a tuple of two strings and a boolean, that is, the command name, its argument text
    // and whether the payload is raw bytes.
    if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE("(ssb)"))) {
        answer.reject("The command bridge expects { cmd, args }");
        return TRUE;
    }
    const char* name = nullptr;
    const char* args_text = nullptr;
    gboolean bytes = FALSE;
    // The &s forms borrow pointers into params instead of copying the strings.
    g_variant_get(params, "(&s&sb)", &name, &args_text, &bytes);
    CommandCall call{name, json::Value(json::Object{}), std::move(answer)};
    // For a bytes call the payload starts as an empty RawBytes and args_text is not parsed.
    if (bytes) {
        call.payload = RawBytes{};
    } else {
        auto parsed = json::parse(args_text);
        if (!parsed) {
            call.answer.reject("The command's arguments are not JSON: " + parsed.error());
            return TRUE;
        }
        call.payload = std::move(*parsed);
    }
    // Every call-named message ends with TRUE, marking it handled; a message with another name
    // returned FALSE above.
    dispatch(call);
    return TRUE;
}

}  // namespace

void install_script_bridge(WebKitUserContentManager* content)
{
    // The signal's detail limits this handler to messages for bridge_name, registered in the
    // default script world.
    g_signal_connect(content, (std::string("script-message-with-reply-received::") + bridge_name).c_str(),
                     G_CALLBACK(&on_script_message), nullptr);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, bridge_name, nullptr);
}

void install_command_channel(WebKitWebView* view, CallDispatch dispatch)
{
    // The dispatch is moved to the heap as the signal's data and deleted by the destroy notify
    // when the connection goes away.
    g_signal_connect_data(
        view, "user-message-received", G_CALLBACK(&on_user_message), new CallDispatch(std::move(dispatch)),
        [](gpointer data, GClosure*) { delete static_cast<CallDispatch*>(data); }, GConnectFlags(0));
}

}  // namespace vellomar::shell
