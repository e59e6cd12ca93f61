// Files dragged over the window reach the page as events instead of going to the webview:
// "drag-enter" {paths, position} when they come in, "drag-leave" null when they go out, and
// "drag-drop" {paths, position} when they are dropped. Other drags (text, links) stay the
// webview's own.
#include <string>
#include <vector>

#include "json/writer.h"
#include "platform/desktop/shell.h"

namespace korvane::desktop {
namespace {

// Turns drags that carry a URI list into page events. The motion and drop handlers store the
// position and ask GTK for the data; on_data then fills the paths, clears the pending request and
// emits the event that request stands for. The handlers share the shell's DropState through a
// plain pointer, so the shell must outlive the signal connections. Leaving is judged in an idle
// callback, because GTK sends drag-leave before drag-drop.
DesktopApp::Shell& shell_of(gpointer data) { return *static_cast<DesktopApp::Shell*>(data); }

GdkAtom uri_list_atom() { return gdk_atom_intern_static_string("text/uri-list"); }

bool carries_files(GdkDragContext* context) {
  for (GList* target = gdk_drag_context_list_targets(context); target != nullptr; target = target->next) {
    if (GDK_POINTER_TO_ATOM(target->data) == uri_list_atom()) return true;
  }
  return false;
}

std::string paths_payload(const DropState& drop) {
  json::Writer w;
  w.begin_object();
  w.key("paths");
  w.begin_array();
  for (const std::string& path : drop.paths) w.string(path);
  w.end_array();
  w.key("position");
  w.begin_object();
  w.key("x");
  w.f64(drop.x);
  w.key("y");
  w.f64(drop.y);
  w.end_object();
  w.end_object();
  return w.take();
}

gboolean on_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  if (!carries_files(context)) return FALSE;
  DropState& drop = shell_of(data).drop;
  drop.x = x;
  drop.y = y;
  // Motion repeats while the pointer moves, but the data is asked for once: pending holds off a
  // second request until the reply, and entered does so after it.
  if (!drop.entered && drop.pending == DropState::Request::None) {
    drop.pending = DropState::Request::Enter;
    gtk_drag_get_data(widget, context, uri_list_atom(), time);
  }
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

gboolean on_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  if (!carries_files(context)) return FALSE;
  DropState& drop = shell_of(data).drop;
  drop.x = x;
  drop.y = y;
  drop.dropping = true;
  drop.pending = DropState::Request::Drop;
  gtk_drag_get_data(widget, context, uri_list_atom(), time);
  return TRUE;
}

void on_data(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* selection, guint, guint time,
             gpointer data) {
  DesktopApp::Shell& shell = shell_of(data);
  DropState& drop = shell.drop;
  if (drop.pending == DropState::Request::None) return;  // the webview's own request
  // The webview's default handler would run after this one; stopping the signal keeps it from
  // taking a reply meant for this code.
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  drop.paths.clear();
  gchar** uris = gtk_selection_data_get_uris(selection);
  // A null list leaves paths empty and a URI without a local path is skipped; the event is emitted
  // either way.
  for (gchar** uri = uris; uri != nullptr && *uri != nullptr; ++uri) {
    gchar* path = g_filename_from_uri(*uri, nullptr, nullptr);
    if (path != nullptr) drop.paths.emplace_back(path);
    g_free(path);
  }
  g_strfreev(uris);
  const DropState::Request request = drop.pending;
  drop.pending = DropState::Request::None;
  if (request == DropState::Request::Enter) {
    drop.entered = true;
    shell.app->emit("drag-enter", paths_payload(drop));
    return;
  }
  shell.app->emit("drag-drop", paths_payload(drop));
  gtk_drag_finish(context, TRUE, FALSE, time);
  // Clearing the whole state also clears entered, so a leave callback still queued has nothing to
  // report.
  drop = DropState{};
}

gboolean leave_later(gpointer data) {
  DesktopApp::Shell& shell = shell_of(data);
  // A drop follows its own leave at once: that leave is not the files going away.
  if (shell.drop.entered && !shell.drop.dropping) {
    shell.drop = DropState{};
    shell.app->emit("drag-leave", "null");
  }
  return G_SOURCE_REMOVE;
}

// Puts the decision off to the main loop's idle time, so that on_drop can set dropping first. A
// leave that comes before entered is set queues nothing.
void on_leave(GtkWidget*, GdkDragContext*, guint, gpointer data) {
  if (shell_of(data).drop.entered) g_idle_add(leave_later, data);
}

}  // namespace

void install_file_drop(DesktopApp::Shell& shell) {
  GtkWidget* view = GTK_WIDGET(shell.view);
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_motion), &shell);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), &shell);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data), &shell);
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_leave), &shell);
}

}  // namespace korvane::desktop
