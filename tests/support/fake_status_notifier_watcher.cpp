/*
 * Runs a small D-Bus service on its own thread: run() connects, exports the watcher object, asks
 * for the bus name and turns a main loop until the destructor stops it. Registrations arrive on
 * that thread and are stored under a mutex, where wait_for_item finds them. Questions to an item
 * go the other way, through Impl::call, which blocks a helper thread while the caller keeps
 * pumping. The menu functions first read the item's Menu property to learn which object to
 * address.
 */
#include "support/fake_status_notifier_watcher.h"

#include <gio/gio.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace korvane::test {
namespace {

// GDBus checks incoming calls against this description before the handlers run, so on_call can
// unpack its argument as one string without testing the type.
constexpr const char* kWatcherXml =
    "<node>"
    " <interface name='org.kde.StatusNotifierWatcher'>"
    "  <method name='RegisterStatusNotifierItem'><arg name='service' type='s' direction='in'/></method>"
    "  <method name='RegisterStatusNotifierHost'><arg name='service' type='s' direction='in'/></method>"
    "  <property name='RegisteredStatusNotifierItems' type='as' access='read'/>"
    "  <property name='IsStatusNotifierHostRegistered' type='b' access='read'/>"
    "  <property name='ProtocolVersion' type='i' access='read'/>"
    "  <signal name='StatusNotifierItemRegistered'><arg type='s'/></signal>"
    "  <signal name='StatusNotifierItemUnregistered'><arg type='s'/></signal>"
    "  <signal name='StatusNotifierHostRegistered'/>"
    " </interface>"
    "</node>";

}  // namespace

// The mutex guards started, owned and items. connection is set by the thread before started, so a
// constructor that has seen started can also rely on connection.
struct FakeStatusNotifierWatcher::Impl {
  std::thread thread;
  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;
  GDBusConnection* connection = nullptr;
  guint registration = 0;
  guint owner = 0;

  std::mutex mutex;
  std::condition_variable changed;
  // Means that the attempt to get the name has ended, well or badly; owned tells that it
  // succeeded.
  bool started = false;
  bool owned = false;
  std::vector<Item> items;

  static void on_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
      const gchar* service = nullptr;
      // The "&" borrows the text from parameters, so it is not freed here and must be copied, as
      // Item does, before the call ends.
      g_variant_get(parameters, "(&s)", &service);
      Item item;
      // An item names itself by its object path (libappindicator) or by its bus name.
      if (service != nullptr && service[0] == '/') {
        // The path alone does not say whom to call, so the sender's bus name completes it:
        // "/org/x" from ":1.42" becomes {":1.42", "/org/x"}.
        item = Item{sender, service};
      } else {
        // A bus name such as "org.x.Item" is paired with the conventional path: {"org.x.Item",
        // "/StatusNotifierItem"}.
        item = Item{service != nullptr ? service : sender, "/StatusNotifierItem"};
      }
      {
        std::lock_guard lock(self->mutex);
        self->items.push_back(item);
      }
      self->changed.notify_all();
    }
    // Both methods return nothing, so a null value serves as the empty reply.
    // RegisterStatusNotifierHost comes straight here. This call also takes over the invocation.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  static GVariant* on_get(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**,
                          gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (g_strcmp0(name, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(TRUE);
    if (g_strcmp0(name, "ProtocolVersion") == 0) return g_variant_new_int32(0);
    // The one remaining property in the description is the item list. Each entry joins name and
    // path without a separator, as in ":1.42/StatusNotifierItem".
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
    std::lock_guard lock(self->mutex);
    for (const Item& item : self->items) {
      g_variant_builder_add(&builder, "s", (item.bus_name + item.object_path).c_str());
    }
    return g_variant_builder_end(&builder);
  }

  static void on_name(GDBusConnection*, const gchar*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    std::lock_guard lock(self->mutex);
    self->owned = true;
    self->started = true;
    self->changed.notify_all();
  }

  // Also reached when there is no connection or another process has the name. It sets started so
  // that the constructor stops waiting at once, and leaves owned alone.
  static void on_name_lost(GDBusConnection*, const gchar*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    std::lock_guard lock(self->mutex);
    self->started = true;
    self->changed.notify_all();
  }

  void run() {
    // GDBus delivers calls and name events to the context that is the thread's default when they
    // are registered, so this must come before both registrations below.
    g_main_context_push_thread_default(context);
    gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (address != nullptr) {
      // A connection of its own, as g_bus_get_sync would return the one shared by the whole
      // process, including an item under test.
      connection = g_dbus_connection_new_for_address_sync(
          address,
          GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                               G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
          nullptr, nullptr, nullptr);
      g_free(address);
    }
    if (connection == nullptr) {
      on_name_lost(nullptr, nullptr, this);
      g_main_context_pop_thread_default(context);
      return;
    }
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
    static const GDBusInterfaceVTable vtable = {on_call, on_get, nullptr, {}};
    registration = g_dbus_connection_register_object(connection, "/StatusNotifierWatcher", node->interfaces[0],
                                                     &vtable, this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    // Asked for after the object is registered, so an item that sees the name appear can call it
    // right away.
    owner = g_bus_own_name_on_connection(connection, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
                                         on_name, on_name_lost, this, nullptr);
    g_main_loop_run(loop);
    // Undoes the setup in reverse, then flushes so that the queued messages leave before the
    // connection is released.
    g_bus_unown_name(owner);
    g_dbus_connection_unregister_object(connection, registration);
    g_dbus_connection_flush_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
    connection = nullptr;
    g_main_context_pop_thread_default(context);
  }

  // Runs a blocking call on a helper thread while the caller's loop keeps turning.
  GVariant* call(const std::string& bus_name, const std::string& path, const char* interface, const char* method,
                 GVariant* parameters, const Pump& pump) {
    if (connection == nullptr) return nullptr;
    // A new GVariant has a floating reference that the D-Bus call would consume. Owning it here
    // keeps the parameters alive until the helper thread is done.
    if (parameters != nullptr) g_variant_ref_sink(parameters);
    // Captures by reference, which holds because this function does not return before the reply is
    // in.
    auto reply = std::async(std::launch::async, [&] {
      return g_dbus_connection_call_sync(connection, bus_name.c_str(), path.c_str(), interface, method, parameters,
                                         nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    });
    // An item in the same process can only answer while its loop turns, so waiting without pumping
    // would end in the 5000 ms timeout.
    while (reply.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
      if (pump) pump();
    }
    if (parameters != nullptr) g_variant_unref(parameters);
    // The caller owns the reply and must unref it. Null means that the call failed or timed out.
    return reply.get();
  }
};

// The context and loop must exist before the thread, which uses them at once. The wait ends when
// the outcome is known or after 10 seconds, so callers check ready() afterwards.
FakeStatusNotifierWatcher::FakeStatusNotifierWatcher() : impl_(std::make_unique<Impl>()) {
  impl_->context = g_main_context_new();
  impl_->loop = g_main_loop_new(impl_->context, FALSE);
  impl_->thread = std::thread([this] { impl_->run(); });
  std::unique_lock lock(impl_->mutex);
  impl_->changed.wait_for(lock, std::chrono::seconds(10), [&] { return impl_->started; });
}

FakeStatusNotifierWatcher::~FakeStatusNotifierWatcher() {
  // Quits from inside the loop's own context. A direct quit that came before g_main_loop_run would
  // be forgotten and join() would then hang; a queued one waits until the loop runs.
  g_main_context_invoke(
      impl_->context,
      [](gpointer loop) {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      impl_->loop);
  impl_->thread.join();
  g_main_loop_unref(impl_->loop);
  g_main_context_unref(impl_->context);
}

bool FakeStatusNotifierWatcher::ready() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->owned;
}

std::optional<FakeStatusNotifierWatcher::Item> FakeStatusNotifierWatcher::wait_for_item(
    const Pump& pump, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    {
      std::lock_guard lock(impl_->mutex);
      // The item stays in the list, so a later call returns the same one immediately.
      if (!impl_->items.empty()) return impl_->items.front();
    }
    // Tested after the list, so a timeout of zero still looks once. The mutex is free by now,
    // which lets the D-Bus thread add an item during the pump and the sleep.
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    if (pump) pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

std::optional<std::string> FakeStatusNotifierWatcher::item_property(const Item& item, const std::string& name,
                                                                    const Pump& pump) {
  GVariant* reply = impl_->call(item.bus_name, item.object_path, "org.freedesktop.DBus.Properties", "Get",
                                g_variant_new("(ss)", "org.kde.StatusNotifierItem", name.c_str()), pump);
  if (reply == nullptr) return std::nullopt;
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  std::optional<std::string> text;
  // Another type, such as a boolean, also gives none, although the call itself worked.
  if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) || g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH)) {
    text = g_variant_get_string(value, nullptr);
  }
  g_variant_unref(value);
  g_variant_unref(reply);
  return text;
}

// Asks at least once and returns whatever came last, so the caller must compare it with the value.
// The deadline is tested between queries, and a single query can take up to 5 seconds.
std::optional<std::string> FakeStatusNotifierWatcher::wait_for_property(const Item& item, const std::string& name,
                                                                        const std::string& value, const Pump& pump,
                                                                        std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::optional<std::string> last;
  for (;;) {
    last = item_property(item, name, pump);
    if (last == value || std::chrono::steady_clock::now() >= deadline) return last;
    if (pump) pump();
  }
}

// An empty list can mean an empty menu, a missing Menu property or a failed call. Entries inside
// submenus are not collected.
std::vector<FakeStatusNotifierWatcher::MenuEntry> FakeStatusNotifierWatcher::menu(const Item& item, const Pump& pump) {
  std::vector<MenuEntry> entries;
  const std::optional<std::string> path = item_property(item, "Menu", pump);
  if (!path) return entries;
  // In dbusmenu, parent 0 is the root, depth -1 asks for all levels and an empty name list asks
  // for every property.
  GVariant* reply = impl_->call(item.bus_name, *path, "com.canonical.dbusmenu", "GetLayout",
                                g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)), pump);
  if (reply == nullptr) return entries;
  guint revision = 0;
  GVariant* layout = nullptr;
  // The layout is a triple of id, properties and children, so index 2 below is the children.
  g_variant_get(reply, "(u@(ia{sv}av))", &revision, &layout);
  GVariant* children = g_variant_get_child_value(layout, 2);
  for (gsize i = 0; i < g_variant_n_children(children); ++i) {
    // Each child is wrapped in a variant and has to be unboxed before its own triple can be read.
    GVariant* boxed = g_variant_get_child_value(children, i);
    GVariant* child = g_variant_get_variant(boxed);
    MenuEntry entry;
    GVariant* properties = nullptr;
    g_variant_get(child, "(i@a{sv}@av)", &entry.id, &properties, nullptr);
    const gchar* text = nullptr;
    // A lookup that finds nothing leaves the entry's default, so an item that sends no "enabled"
    // counts as enabled. The borrowed text is copied into the entry before properties is released.
    if (g_variant_lookup(properties, "type", "&s", &text)) entry.type = text;
    if (g_variant_lookup(properties, "label", "&s", &text)) entry.label = text;
    gboolean flag = TRUE;
    if (g_variant_lookup(properties, "enabled", "b", &flag)) entry.enabled = flag;
    if (g_variant_lookup(properties, "visible", "b", &flag)) entry.visible = flag;
    entries.push_back(entry);
    g_variant_unref(properties);
    g_variant_unref(child);
    g_variant_unref(boxed);
  }
  g_variant_unref(children);
  g_variant_unref(layout);
  g_variant_unref(reply);
  return entries;
}

// The id is the one menu() reported. True means that the item answered the event, not that the
// action had its effect.
bool FakeStatusNotifierWatcher::click(const Item& item, int id, const Pump& pump) {
  const std::optional<std::string> path = item_property(item, "Menu", pump);
  if (!path) return false;
  GVariant* reply = impl_->call(item.bus_name, *path, "com.canonical.dbusmenu", "Event",
                                g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u), pump);
  if (reply == nullptr) return false;
  g_variant_unref(reply);
  return true;
}

// Goes to the item's own object, not its menu, with 0, 0 as the screen position.
bool FakeStatusNotifierWatcher::secondary_activate(const Item& item, const Pump& pump) {
  GVariant* reply = impl_->call(item.bus_name, item.object_path, "org.kde.StatusNotifierItem", "SecondaryActivate",
                                g_variant_new("(ii)", 0, 0), pump);
  if (reply == nullptr) return false;
  g_variant_unref(reply);
  return true;
}

}  // namespace korvane::test
