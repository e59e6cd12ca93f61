/*
 * Serves the desktop notification interface from a background thread and records each Notify call
 * for a test to read. The constructor creates a GLib context and loop and starts the thread, which
 * connects to the session bus, registers the object, requests the name and runs the loop until the
 * destructor queues a quit. Bus calls are dispatched on that thread, so the recorded list is
 * guarded by a mutex and readiness is an atomic flag. Call wait_until_serving before sending
 * anything.
 */
#include "fake_notification_server.h"

namespace korvane::test {
namespace {

// GDBus checks incoming arguments against this description before on_method runs, so the Notify
// signature here and the format string used to unpack it must change together.
constexpr const char* kInterface = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>)";

}  // namespace

FakeNotificationServer::FakeNotificationServer(std::vector<std::string> capabilities)
    : capabilities_(std::move(capabilities)), context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE)) {
  // Started in the body, after the initialisers have made the context and loop that serve() uses.
  thread_ = std::thread([this] { serve(); });
}

FakeNotificationServer::~FakeNotificationServer() {
  // Queued to the loop, so that it also ends a loop that has not started running yet.
  GSource* quit = g_idle_source_new();
  g_source_set_callback(
      quit,
      [](gpointer loop) {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      loop_, nullptr);
  g_source_attach(quit, context_);
  // Attaching took a reference of its own, so this one can be dropped.
  g_source_unref(quit);
  // serve() uses the loop and the context up to its last line, so both may be released only after
  // the join.
  thread_.join();
  g_main_loop_unref(loop_);
  g_main_context_unref(context_);
}

bool FakeNotificationServer::wait_until_serving(std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // Polls every 10 ms; a server that got no connection or no name leaves the flag false, and the
  // wait ends at the deadline.
  while (!serving_.load()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

std::vector<FakeNotificationServer::Shown> FakeNotificationServer::shown() const {
  // Returns a copy taken under the lock, because the server thread may append at any time.
  std::lock_guard lock(mutex_);
  return shown_;
}

void FakeNotificationServer::on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                                       GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  auto* self = static_cast<FakeNotificationServer*>(data);
  const std::string name = method;
  if (name == "GetCapabilities") {
    GVariantBuilder caps;
    g_variant_builder_init(&caps, G_VARIANT_TYPE("as"));
    for (const std::string& cap : self->capabilities_) g_variant_builder_add(&caps, "s", cap.c_str());
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", &caps));
  } else if (name == "GetServerInformation") {
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "fake", "korvane-tests", "1.0", "1.2"));
  } else if (name == "Notify") {
    const gchar* app_name = nullptr;
    const gchar* app_icon = nullptr;
    const gchar* summary = nullptr;
    const gchar* body = nullptr;
    guint32 replaces = 0;
    gint32 timeout = 0;
    GVariant* actions = nullptr;
    GVariant* hints = nullptr;
    // The "&s" strings are borrowed from parameters, while "@" yields new references to actions
    // and hints, which are released below.
    g_variant_get(parameters, "(&su&s&s&s@as@a{sv}i)", &app_name, &replaces, &app_icon, &summary, &body, &actions,
                  &hints, &timeout);
    const gchar* entry = nullptr;
    // Leaves entry null when the hint is absent. The text is borrowed from hints, so it is copied
    // into the record before hints is released.
    g_variant_lookup(hints, "desktop-entry", "&s", &entry);
    std::size_t id = 0;
    {
      std::lock_guard lock(self->mutex_);
      self->shown_.push_back(Shown{app_name, app_icon, summary, body, entry != nullptr ? entry : ""});
      // The list length serves as the id, so the first notification gets 1, and 0, which is no
      // valid id, is not handed out. A replacing request also gets a new entry and id.
      id = self->shown_.size();
    }
    g_variant_unref(actions);
    g_variant_unref(hints);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", static_cast<guint32>(id)));
  } else {
    // CloseNotification ends up here: an empty reply completes the call, so the caller does not
    // wait for its timeout.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
}

void FakeNotificationServer::serve() {
  // Must come before registering and owning the name, because GDBus delivers those callbacks to
  // the context that is the thread's default at that time.
  g_main_context_push_thread_default(context_);
  GError* error = nullptr;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  // Opens a private connection instead of the shared session one, so the server is a separate peer
  // on the bus even though the application under test runs in the same process.
  GDBusConnection* connection =
      address == nullptr ? nullptr
                         : g_dbus_connection_new_for_address_sync(
                               address,
                               static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                               nullptr, nullptr, &error);
  g_free(address);
  g_clear_error(&error);
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
  guint object = 0;
  guint owner = 0;
  if (connection != nullptr) {
    static const GDBusInterfaceVTable vtable{on_method, nullptr, nullptr, {}};
    object = g_dbus_connection_register_object(connection, "/org/freedesktop/Notifications", node->interfaces[0], &vtable,
                                               this, nullptr, nullptr);
    // The acquired callback arrives through the loop, so the flag turns true only once the object
    // is registered and the loop is dispatching.
    owner = g_bus_own_name_on_connection(
        connection, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, gpointer data) { static_cast<FakeNotificationServer*>(data)->serving_ = true; },
        nullptr, this, nullptr);
  }
  // Runs even without a connection, so that the quit queued by the destructor is still received
  // and the thread ends.
  g_main_loop_run(loop_);
  if (connection != nullptr) {
    g_bus_unown_name(owner);
    g_dbus_connection_unregister_object(connection, object);
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
  }
  g_dbus_node_info_unref(node);
  g_main_context_pop_thread_default(context_);
}

}  // namespace korvane::test
