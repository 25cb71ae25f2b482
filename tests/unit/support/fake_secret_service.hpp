// A Secret Service of the test's own on the session bus, under a bus name of its own that libsecret
// is pointed at (SECRET_SERVICE_BUS_NAME). It answers the calls libsecret makes to look up and
// store a password, in the way the test chooses: with no key and a keyring that cannot keep one,
// with a key it holds, with a prompt that is never answered, or not at all.
//
// Install it before anything in the process talks to the Secret Service: libsecret reads the
// bus name once.
#pragma once

#include <gio/gio.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

namespace test_support {

// The service runs on a thread of its own with its own GLib main context, so it can answer while
// the test thread is blocked inside a libsecret call. The constructor starts that thread and waits
// for it; from then on each D-Bus call arrives in on_call and is settled by answer, according to
// the behaviour set at that moment. The test side only touches how_, held_key_ and calls_, through
// the atomic or the mutex. The destructor ends the loop from inside and joins the thread.
class fake_secret_service {
public:
    enum class behaviour {
        no_key_cannot_store,  // no key is found; storing one fails as with a locked keyring
        holds_key,            // the key `held_key` is found; storing replaces it
        prompt_never_answered,  // no key; storing asks through a prompt that nobody answers
        prompt_never_ends,    // the same, and the prompt does not end even when it is dismissed
        never_answers,        // no call is ever answered
    };

    // Returns once run has tried to claim the bus name, so a lookup made straight afterwards finds
    // the service. The wait also ends when no session bus could be reached; then nothing is
    // served.
    explicit fake_secret_service(behaviour how) : how_(how) {
        // The process id keeps test programs that run at the same time from claiming the same bus
        // name.
        name_ = "org.merivane.test.Secrets.p" + std::to_string(::getpid());
        ::setenv("SECRET_SERVICE_BUS_NAME", name_.c_str(), 1);
        context_ = g_main_context_new();
        loop_ = g_main_loop_new(context_, false);
        // Started in the body, not in the initializer list, because run uses members that are
        // declared after thread_ and must be constructed first.
        thread_ = std::thread([this] { run(); });
        while (!ready_) std::this_thread::yield();
    }
    // The closing work is queued on the service's context rather than done here, because
    // unanswered_ belongs to that thread. Queuing also covers a loop that has not begun to run
    // yet: the quit is then carried out once it does, whereas a direct quit before the start would
    // be lost.
    ~fake_secret_service() {
        // Calls still waiting get their answer now, so nothing is left half done.
        g_main_context_invoke(
            context_,
            [](gpointer self) -> gboolean {
                auto* service = static_cast<fake_secret_service*>(self);
                // Returning an error hands the invocation back to GDBus, which releases it, so the
                // pointers are dead after this loop and the list is cleared.
                for (GDBusMethodInvocation* waiting : service->unanswered_)
                    g_dbus_method_invocation_return_dbus_error(waiting, "org.freedesktop.DBus.Error.NoReply",
                                                               "the fake service ends");
                service->unanswered_.clear();
                g_main_loop_quit(service->loop_);
                return G_SOURCE_REMOVE;
            },
            this);
        // run still uses the loop and the context until it returns, so both may be released only
        // after the join.
        thread_.join();
        g_main_loop_unref(loop_);
        g_main_context_unref(context_);
    }
    // The thread and the registered D-Bus objects hold this object's address, so it must not be
    // copied.
    fake_secret_service(const fake_secret_service&) = delete;
    fake_secret_service& operator=(const fake_secret_service&) = delete;

    // Takes effect from the next call that arrives; calls already parked by never_answers stay
    // parked until the destructor.
    void set_behaviour(behaviour how) { how_ = how; }
    // The key text the service holds (holds_key), and after a store the one stored last.
    void hold_key(const std::string& text) {
        // This changes only the text. It is handed out only while the behaviour is holds_key.
        std::lock_guard lock(mutex_);
        held_key_ = text;
    }
    std::string held_key() {
        std::lock_guard lock(mutex_);
        return held_key_;
    }
    // The methods called, in order ("Service.SearchItems", "Collection.CreateItem", ...).
    std::vector<std::string> calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    // Objects are registered for the service, the collection, its alias and the prompt. The item
    // and session paths are only handed out as values, and calls made on them are not served.
    static constexpr const char* service_path = "/org/freedesktop/secrets";
    static constexpr const char* collection_path = "/org/freedesktop/secrets/collection/login";
    static constexpr const char* default_alias_path = "/org/freedesktop/secrets/aliases/default";
    static constexpr const char* item_path = "/org/freedesktop/secrets/collection/login/1";
    static constexpr const char* prompt_path = "/org/freedesktop/secrets/prompt/p1";
    static constexpr const char* session_path = "/org/freedesktop/secrets/session/s1";

    // run picks the interfaces by position: 0 is Service, 1 is Collection, 2 is Prompt. Keep that
    // order, or change the table there as well. GDBus also checks incoming arguments against these
    // signatures before on_call sees them, which is why answer reads children by index without
    // testing their types.
    static constexpr const char* introspection = R"xml(
<node>
  <interface name="org.freedesktop.Secret.Service">
    <method name="OpenSession">
      <arg type="s" direction="in"/><arg type="v" direction="in"/>
      <arg type="v" direction="out"/><arg type="o" direction="out"/>
    </method>
    <method name="SearchItems">
      <arg type="a{ss}" direction="in"/><arg type="ao" direction="out"/><arg type="ao" direction="out"/>
    </method>
    <method name="GetSecrets">
      <arg type="ao" direction="in"/><arg type="o" direction="in"/><arg type="a{o(oayays)}" direction="out"/>
    </method>
    <method name="Unlock">
      <arg type="ao" direction="in"/><arg type="ao" direction="out"/><arg type="o" direction="out"/>
    </method>
    <method name="ReadAlias">
      <arg type="s" direction="in"/><arg type="o" direction="out"/>
    </method>
    <method name="CreateCollection">
      <arg type="a{sv}" direction="in"/><arg type="s" direction="in"/>
      <arg type="o" direction="out"/><arg type="o" direction="out"/>
    </method>
    <property name="Collections" type="ao" access="read"/>
  </interface>
  <interface name="org.freedesktop.Secret.Collection">
    <method name="CreateItem">
      <arg type="a{sv}" direction="in"/><arg type="(oayays)" direction="in"/><arg type="b" direction="in"/>
      <arg type="o" direction="out"/><arg type="o" direction="out"/>
    </method>
    <property name="Locked" type="b" access="read"/>
  </interface>
  <interface name="org.freedesktop.Secret.Prompt">
    <method name="Prompt"><arg type="s" direction="in"/></method>
    <method name="Dismiss"/>
    <signal name="Completed"><arg type="b"/><arg type="v"/></signal>
  </interface>
</node>)xml";

    // The body of the service thread: connect, register the objects, claim the name, serve until
    // the loop quits, then close down.
    void run() {
        // GDBus delivers calls on the context that is the thread's default when an object is
        // registered, so this must come before the registrations; otherwise calls would go to a
        // context this loop does not run.
        g_main_context_push_thread_default(context_);
        GError* error = nullptr;
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        // A private connection instead of the process-wide shared one, so closing it at the end
        // does not cut off other users of the session bus in this process. The second flag makes
        // GDBus greet the message bus, which it needs before it can own a name.
        connection_ = address ? g_dbus_connection_new_for_address_sync(
                                    address,
                                    static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                      G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                    nullptr, nullptr, &error)
                              : nullptr;
        g_free(address);
        g_clear_error(&error);
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, nullptr);
        // With no property getter in the table, GDBus passes property reads to on_call as calls on
        // org.freedesktop.DBus.Properties, and answer handles them there.
        static const GDBusInterfaceVTable vtable = {&fake_secret_service::on_call, nullptr, nullptr, {}};
        if (connection_) {
            // The login keyring answers under its own path and under the alias of the default one.
            const std::pair<const char*, int> objects[] = {
                {service_path, 0}, {collection_path, 1}, {default_alias_path, 1}, {prompt_path, 2}};
            for (const auto& [object, interface] : objects)
                g_dbus_connection_register_object(connection_, object, node->interfaces[interface], &vtable, this,
                                                  nullptr, nullptr);
            // The name is requested after the objects are registered, so a client that sees the
            // name also finds the objects behind it.
            GVariant* owned = g_dbus_connection_call_sync(
                connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                g_variant_new("(su)", name_.c_str(), 4u /* do not queue */), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                nullptr, nullptr);
            if (owned) g_variant_unref(owned);
        }
        // Set with or without a connection, since the constructor waits for it and would otherwise
        // spin for ever.
        ready_ = true;
        g_main_loop_run(loop_);
        if (connection_) {
            g_dbus_connection_close_sync(connection_, nullptr, nullptr);
            g_object_unref(connection_);
        }
        g_dbus_node_info_unref(node);
        g_main_context_pop_thread_default(context_);
    }

    // Gives back a floating value, which the builder or g_variant_new call it is passed to takes
    // over. The type is stated up front so that an empty list still makes a valid empty "ao".
    static GVariant* paths(std::initializer_list<const char*> list) {
        GVariantBuilder builder;
        g_variant_builder_init(&builder, G_VARIANT_TYPE("ao"));
        for (const char* path : list) g_variant_builder_add(&builder, "o", path);
        return g_variant_builder_end(&builder);
    }

    // A plain function as the C interface requires; the last argument is the object given at
    // registration. It runs on the service thread.
    static void on_call(GDBusConnection*, const gchar*, const gchar* path, const gchar* interface, const gchar* method,
                        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
        static_cast<fake_secret_service*>(self)->answer(path, interface, method, parameters, invocation);
    }

    // Each invocation must be answered exactly once or parked in unanswered_; one that is dropped
    // leaves its caller waiting for the timeout. The lock is held throughout, so calls() and
    // held_key() on the test thread never see a call half handled.
    void answer(const std::string& path, const std::string& interface, const std::string& method, GVariant* parameters,
                GDBusMethodInvocation* invocation) {
        std::lock_guard lock(mutex_);
        {
            // Keeps the last part of the interface name: "org.freedesktop.Secret.Service" with
            // SearchItems becomes "Service.SearchItems". Recording comes before the behaviour is
            // looked at, so unanswered calls are listed too, as are property reads such as
            // "Properties.GetAll".
            calls_.push_back(interface.substr(interface.rfind('.') + 1) + "." + method);
        }
        // Read once, so a change made by the test during this call cannot mix two behaviours in
        // one answer.
        const behaviour how = how_;
        if (how == behaviour::never_answers) {
            // Covers property reads and OpenSession as well, so a client gets stuck at its very
            // first call.
            unanswered_.push_back(invocation);
            return;
        }
        if (interface == "org.freedesktop.DBus.Properties") {
            GVariantBuilder all;
            g_variant_builder_init(&all, G_VARIANT_TYPE("a{sv}"));
            if (path == service_path) g_variant_builder_add(&all, "{sv}", "Collections", paths({collection_path}));
            if (path == collection_path) g_variant_builder_add(&all, "{sv}", "Locked", g_variant_new_boolean(false));
            GVariant* properties = g_variant_builder_end(&all);
            if (method == "GetAll") {
                // The tuple takes over the floating dictionary, so this path needs no unref,
                // unlike the two below.
                g_dbus_method_invocation_return_value(invocation, g_variant_new_tuple(&properties, 1));
                return;
            }
            if (method == "Get") {
                const gchar* name = nullptr;
                g_variant_get_child(parameters, 1, "&s", &name);
                // The lookup returns a reference of its own, so the dictionary can go before the
                // value is used. Sinking first turns the floating reference into a real one that
                // unref can drop.
                GVariant* found = g_variant_lookup_value(properties, name, nullptr);
                g_variant_unref(g_variant_ref_sink(properties));
                if (!found) {
                    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.InvalidArgs", name);
                    return;
                }
                g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", found));
                g_variant_unref(found);
                return;
            }
            g_variant_unref(g_variant_ref_sink(properties));
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.NotSupported", method.c_str());
            return;
        }
        if (method == "OpenSession") {
            const gchar* algorithm = nullptr;
            g_variant_get_child(parameters, 0, "&s", &algorithm);
            // libsecret asks for an encrypted session first and falls back to "plain" on exactly
            // this NotSupported error; another error would end the attempt. With a plain session
            // the secrets travel as raw bytes, so the service needs no cryptography.
            if (std::string(algorithm) != "plain") {
                g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.NotSupported",
                                                           "only plain");
                return;
            }
            g_dbus_method_invocation_return_value(invocation,
                                                  g_variant_new("(vo)", g_variant_new_string(""), session_path));
        } else if (method == "SearchItems") {
            // The first list holds unlocked items, the second locked ones. The attributes searched
            // for are not looked at: with holds_key any search finds the one item.
            if (how == behaviour::holds_key) {
                g_dbus_method_invocation_return_value(
                    invocation, g_variant_new("(@ao@ao)", paths({item_path}), paths({})));
            } else {
                g_dbus_method_invocation_return_value(invocation, g_variant_new("(@ao@ao)", paths({}), paths({})));
            }
        } else if (method == "GetSecrets") {
            GVariantBuilder secrets;
            g_variant_builder_init(&secrets, G_VARIANT_TYPE("a{o(oayays)}"));
            if (how == behaviour::holds_key) {
                // A secret is session, parameters, value and content type. The parameters stay
                // empty in a plain session, and the value is a copy of the key's bytes. Without
                // holds_key the answer is an empty dictionary, not an error.
                GVariant* value = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, held_key_.data(), held_key_.size(), 1);
                GVariant* no_parameters = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, nullptr, 0, 1);
                g_variant_builder_add(&secrets, "{o(o@ay@ays)}", item_path, session_path, no_parameters, value,
                                      "text/plain");
            }
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(@a{o(oayays)})", g_variant_builder_end(&secrets)));
        } else if (method == "Unlock") {
            // Reports everything asked for as unlocked at once; the path "/" means that no prompt
            // is needed. The child is a reference of our own and the reply takes another, hence
            // the unref afterwards.
            GVariant* objects = g_variant_get_child_value(parameters, 0);
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(@ao@o)", objects, g_variant_new_object_path("/")));
            g_variant_unref(objects);
        } else if (method == "ReadAlias") {
            // Whatever alias is asked for, the answer is the login collection.
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", collection_path));
        } else if (method == "CreateCollection") {
            // Making a keyring asks the user through a prompt.
            if (how == behaviour::prompt_never_answered || how == behaviour::prompt_never_ends) {
                // "/" in place of the collection together with a real prompt path tells the client
                // to call Prompt and wait for the Completed signal.
                g_dbus_method_invocation_return_value(invocation, g_variant_new("(oo)", "/", prompt_path));
            } else if (how == behaviour::no_key_cannot_store) {
                g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.Secret.Error.IsLocked",
                                                           "the keyring is locked");
            } else {
                g_dbus_method_invocation_return_value(invocation, g_variant_new("(oo)", collection_path, "/"));
            }
        } else if (method == "CreateItem") {
            if (how == behaviour::no_key_cannot_store) {
                g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.Secret.Error.IsLocked",
                                                           "the keyring is locked");
            } else if (how == behaviour::prompt_never_answered || how == behaviour::prompt_never_ends) {
                g_dbus_method_invocation_return_value(invocation, g_variant_new("(oo)", "/", prompt_path));
            } else {
                // Argument 1 is the secret structure, and its child 2 is the value. In this branch
                // the behaviour can only be holds_key, the others having been dealt with above.
                GVariant* secret = g_variant_get_child_value(parameters, 1);
                GVariant* value = g_variant_get_child_value(secret, 2);
                gsize length = 0;
                const auto* bytes = static_cast<const char*>(g_variant_get_fixed_array(value, &length, 1));
                // The bytes belong to value, so they are copied before it is released. The
                // attributes and the replace flag are ignored: each store overwrites the one key.
                held_key_.assign(bytes, length);
                g_variant_unref(value);
                g_variant_unref(secret);
                g_dbus_method_invocation_return_value(invocation, g_variant_new("(oo)", item_path, "/"));
            }
        } else if (method == "Prompt") {
            // The prompt is shown and nobody answers it.
            g_dbus_method_invocation_return_value(invocation, nullptr);
        } else if (method == "Dismiss") {
            // The empty reply only confirms the call. What ends the client's wait is the Completed
            // signal, whose first value TRUE says that the prompt was dismissed.
            g_dbus_method_invocation_return_value(invocation, nullptr);
            // A service closes a dismissed prompt, with a result of the kind the prompt's call
            // returns (a collection's path); a broken one leaves it hanging.
            if (how != behaviour::prompt_never_ends)
                g_dbus_connection_emit_signal(connection_, nullptr, prompt_path, "org.freedesktop.Secret.Prompt",
                                              "Completed", g_variant_new("(bv)", TRUE, g_variant_new_object_path("/")),
                                              nullptr);
        } else {
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                                       method.c_str());
        }
    }

    // Atomic because set_behaviour writes it from the test thread without taking mutex_.
    std::atomic<behaviour> how_;
    std::string name_;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    GDBusConnection* connection_ = nullptr;
    std::atomic<bool> ready_{false};
    std::thread thread_;
    // Used only on the service thread: filled by answer and emptied by the destructor's queued
    // function.
    std::vector<GDBusMethodInvocation*> unanswered_;
    // Guards calls_ and held_key_, which both threads use.
    std::mutex mutex_;
    std::vector<std::string> calls_;
    std::string held_key_ = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";
};

}  // namespace test_support
