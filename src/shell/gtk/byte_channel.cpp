/*
 * Answers the web process extension's byte-channel messages for one view. on_user_message claims
 * only messages named byte_channel::request and checks their (ssay) parameters. It then asks
 * byte_command_refusal about the page at the view's top address, parses the JSON arguments and
 * dispatches to read_file or write_file. Both do the file work on the runtime's workers and post
 * the reply to the main thread. Every message the handler claims ends in exactly one reply: an
 * error, a descriptor or a done reply.
 */
#include "shell/gtk/byte_channel.h"

#include "base/gobject_ref.h"
#include "json/reader.h"
#include "shell/gtk/main_thread.h"
#include "shell/gtk/page_scheme.h"
#include "shell/page_calls.h"
#include "shell/web_extension/messages.h"

#include <gio/gunixfdlist.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace vellomar::shell {

namespace {

using Message = base::GRef<WebKitUserMessage>;

// The closure holds its own reference to the message, so the message stays alive after the signal
// handler has returned, until the reply is sent on the main thread.
void reply_error(Message to, std::string text)
{
    on_main_thread([to = std::move(to), text = std::move(text)] {
        webkit_user_message_send_reply(to.get(), webkit_user_message_new(byte_channel::error_reply,
                                                                         g_variant_new_string(text.c_str())));
    });
}

void read_file(Core& core, Message pending, json::Value&& args)
{
    // This is a raw pointer to the plug-in owned by the core, so the core must outlive the task.
    FsPlugin* fs = core.fs();
    core.runtime().spawn([fs, pending = std::move(pending), args = std::move(args)]() mutable {
        auto fd = fs->open_for_reading(args);
        if (!fd) {
            reply_error(std::move(pending), fd.error());
            return;
        }
        // The descriptor leaves its owner here, before it crosses to the main thread; the fd list
        // below takes it over.
        int raw = fd->release();
        on_main_thread([pending = std::move(pending), raw] {
            GUnixFDList* list = g_unix_fd_list_new_from_array(&raw, 1);  // takes the descriptor
            webkit_user_message_send_reply(pending.get(),
                                           webkit_user_message_new_with_fd_list(byte_channel::fd_reply, nullptr, list));
            g_object_unref(list);
        });
    });
}

void write_file(Core& core, Message pending, json::Value&& args, GVariant* params)
{
    // Child 2 of the (ssay) tuple is the byte array. With an element size of 1, size comes back as
    // a byte count, for example 4096 for a 4 KiB payload.
    GVariant* bytes = g_variant_get_child_value(params, 2);
    gsize size = 0;
    const void* data = g_variant_get_fixed_array(bytes, &size, 1);
    // The bytes are copied out of the message's parameters, so the worker owns its own data once
    // the child reference is dropped below.
    auto copy = std::make_shared<std::vector<std::byte>>(static_cast<const std::byte*>(data),
                                                         static_cast<const std::byte*>(data) + size);
    g_variant_unref(bytes);
    FsPlugin* fs = core.fs();
    core.runtime().spawn([fs, pending = std::move(pending), args = std::move(args), copy]() mutable {
        auto written = fs->write(args, *copy);
        if (!written) {
            reply_error(std::move(pending), written.error());
            return;
        }
        on_main_thread([pending = std::move(pending)] {
            webkit_user_message_send_reply(pending.get(), webkit_user_message_new(byte_channel::done_reply, nullptr));
        });
    });
}

gboolean on_user_message(WebKitWebView* view, WebKitUserMessage* message, gpointer data)
{
    Core& core = *static_cast<Core*>(data);
    // FALSE leaves messages with other names to any other handlers of the signal.
    if (std::strcmp(webkit_user_message_get_name(message), byte_channel::request) != 0)
        return FALSE;
    // This shared reference keeps the message alive for a reply that may come later, from a
    // worker's task.
    auto pending = Message::share(message);

    GVariant* params = webkit_user_message_get_parameters(message);
    if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE("(ssay)"))) {
        reply_error(pending, "The byte channel expects (command, arguments, bytes)");
        return TRUE;
    }
    const char* name = nullptr;
    const char* args_text = nullptr;
    // "&s" borrows each string from params without copying it. The name is copied into command at
    // once.
    g_variant_get_child(params, 0, "&s", &name);
    g_variant_get_child(params, 1, "&s", &args_text);
    std::string command = name;
    // The refusal is decided from the command name and the view's top address, before the
    // arguments are even parsed.
    if (auto refused = byte_command_refusal(core, top_address(view), command)) {
        reply_error(pending, std::move(*refused));
        return TRUE;
    }
    auto args = json::parse(args_text);
    if (!args) {
        reply_error(pending, "The command's arguments are not JSON: " + args.error());
        return TRUE;
    }

    // Without the file-system plug-in, both byte commands are treated as unknown, like any other
    // name.
    if (!core.fs())
        reply_error(pending, command_not_found(command));
    else if (command == "plugin:fs|read_file")
        read_file(core, std::move(pending), std::move(*args));
    else if (command == "plugin:fs|write_file")
        write_file(core, std::move(pending), std::move(*args), params);
    else
        reply_error(pending, command_not_found(command));
    // TRUE marks the message as handled; its reply has been sent or will be.
    return TRUE;
}

}  // namespace

void install_byte_channel(WebKitWebView* view, Core& core)
{
    g_signal_connect(view, "user-message-received", G_CALLBACK(&on_user_message), &core);
}

}  // namespace vellomar::shell
