// The open and save dialogs: GTK's native file chooser, which is the desktop portal's
// dialog where a portal runs. The save dialog asks before replacing a file, and gives a
// typed name without an extension the chosen filter's first one, asking again when the name
// so made is taken: callers write to the answer without asking.
#include <cctype>
#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/desktop/gtk_host_services.h"
#include "text/utf8.h"

namespace korvane::desktop {
namespace {

namespace fs = std::filesystem;

// A shell pattern matching names that end in ".<extension>", in any letter case.
std::string pattern_for(std::string_view extension) {
  // No extension, or a lone star, means that names of all kinds match.
  if (extension.empty() || extension == "*") return "*";
  std::string pattern = "*.";
  // Each letter becomes a two-letter set, since the pattern match minds the case: "png" gives
  // "*.[pP][nN][gG]", and "mp3" gives "*.[mM][pP]3".
  for (const char c : extension) {
    // The character functions take values of unsigned char; a negative char from a UTF-8 byte
    // would be undefined behaviour.
    const auto u = static_cast<unsigned char>(c);
    if (std::isalpha(u)) {
      pattern += '[';
      pattern += static_cast<char>(std::tolower(u));
      pattern += static_cast<char>(std::toupper(u));
      pattern += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') {
      // In brackets a wildcard stands for itself: "a*" gives "*.[aA][*]".
      pattern += '[';
      pattern += c;
      pattern += ']';
    } else {
      pattern += c;
    }
  }
  return pattern;
}

// Adds the filters in request order, one for one, so that a position in the chooser's list is also
// an index into the request's filters; chosen_filter and with_filter_extension rely on that. The
// chooser takes over the new filter's floating reference, so nothing is released here.
void add_filters(GtkFileChooser* chooser, const std::vector<DialogFilter>& filters) {
  for (const DialogFilter& filter : filters) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, plain_text(filter.name).c_str());
    for (const std::string& extension : filter.extensions) {
      gtk_file_filter_add_pattern(gtk_filter, pattern_for(plain_text(extension)).c_str());
    }
    gtk_file_chooser_add_filter(chooser, gtk_filter);
  }
}

// The position of the chosen filter among those added, or -1.
int chosen_filter(GtkFileChooser* chooser) {
  GtkFileFilter* chosen = gtk_file_chooser_get_filter(chooser);
  GSList* filters = gtk_file_chooser_list_filters(chooser);
  const int index = chosen != nullptr ? g_slist_index(filters, chosen) : -1;
  // The list is a copy that belongs to the caller, but the filters in it still belong to the
  // chooser: free the list alone.
  g_slist_free(filters);
  return index;
}

void choose_filter(GtkFileChooser* chooser, int index) {
  GSList* filters = gtk_file_chooser_list_filters(chooser);
  // An index of -1 is raised to 0, and one past the end gives null, which leaves the chooser's
  // filter as it is.
  if (auto* filter = static_cast<GtkFileFilter*>(g_slist_nth_data(filters, static_cast<guint>(std::max(index, 0))))) {
    gtk_file_chooser_set_filter(chooser, filter);
  }
  g_slist_free(filters);
}

// Uses the form that reports through an error code, so a path that can't be read answers false
// instead of throwing.
bool is_folder(const std::string& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

// Looks at the entry itself without following links, so a symbolic link whose target is gone still
// counts as something there.
bool something_at(const std::string& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

// Where the dialog starts: a folder opens there; a file's folder opens with the file chosen
// (open) or its name filled in (save); a bare name (save) is filled in.
void start_at(GtkFileChooser* chooser, const std::string& wanted, bool save) {
  const std::string path = plain_text(wanted);
  if (path.empty()) return;
  // A relative path can't name a folder to start in: saving takes it as the suggested name,
  // opening ignores it.
  if (path.front() != '/') {
    if (save) gtk_file_chooser_set_current_name(chooser, path.c_str());
    return;
  }
  if (is_folder(path)) {
    gtk_file_chooser_set_current_folder(chooser, path.c_str());
    return;
  }
  const fs::path file(path);
  if (!save && something_at(path)) {
    gtk_file_chooser_set_filename(chooser, path.c_str());
    return;
  }
  // When the parent folder is gone the chooser keeps its own starting folder, but a save still
  // gets the name. For "/data/report.pdf" that is the folder "/data" and the name "report.pdf".
  if (is_folder(file.parent_path())) gtk_file_chooser_set_current_folder(chooser, file.parent_path().c_str());
  if (save && file.has_filename()) gtk_file_chooser_set_current_name(chooser, file.filename().c_str());
}

GtkWindow* parent_of(DesktopApp::Shell& shell) {
  return shell.window != nullptr ? GTK_WINDOW(shell.window) : nullptr;
}

// Makes a modal chooser limited to local files, since callers answer with paths. GTK does not own
// a native dialog: the reference returned here must be released, which the response handlers do.
GtkFileChooserNative* new_chooser(DesktopApp::Shell& shell, const std::string& title, GtkFileChooserAction action) {
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(title.c_str(), parent_of(shell), action, nullptr, nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(chooser), TRUE);
  return chooser;
}

// Carries the callback through the signal's untyped data pointer. It is allocated in open_dialog
// and freed by on_open_response.
struct OpenCall {
  HostServices::PathsDone done;
};

void on_open_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<OpenCall> call(static_cast<OpenCall*>(data));
  std::optional<std::vector<std::string>> paths;
  if (response == GTK_RESPONSE_ACCEPT) {
    // Set even before any name is read, so that an accepted dialog gives a list and a dismissed
    // one gives nullopt.
    paths.emplace();
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    for (GSList* file = files; file != nullptr; file = file->next) {
      paths->emplace_back(static_cast<const char*>(file->data));
      // Both the names and the list belong to the caller, so each name is freed once copied, and
      // the list after the loop.
      g_free(file->data);
    }
    g_slist_free(files);
  }
  g_object_unref(dialog);
  call->done(std::move(paths));
}

// --- the save dialog ---

struct SaveCall {
  DesktopApp::Shell* shell = nullptr;
  // A copy, because the dialog outlives the call that asked for it and may be shown again from
  // this request.
  SaveDialogRequest request;
  // Called once, when the user has settled on a path or given up; going back from the replace
  // question does not call it.
  HostServices::PathDone done;
  int filter = 0;              // the filter chosen last
  std::string path;            // the answer, once chosen
};

// Declared early because on_replace_response, which the save dialog can lead to, opens that dialog
// again.
void show_save_dialog(std::unique_ptr<SaveCall> call);

// The path with the filter's first extension added when its name has none.
std::string with_filter_extension(const std::string& path, const std::vector<DialogFilter>& filters, int index) {
  if (filters.empty()) return path;
  const std::string name = fs::path(path).filename().string();
  const std::size_t dot = name.rfind('.');
  // A dot counts only with text on both sides. "report.v2" stays as it is, while "notes", "notes."
  // and ".profile" are taken as having no extension.
  if (dot != std::string::npos && dot > 0 && dot + 1 < name.size()) return path;
  // An index outside the list, such as -1 for no chosen filter, falls back to the first filter.
  const DialogFilter& filter = filters[static_cast<std::size_t>(index >= 0 && index < static_cast<int>(filters.size()) ? index : 0)];
  for (const std::string& extension : filter.extensions) {
    // Patterns such as "*" and text with a slash can't end a file name, so the next extension is
    // tried; if none fits, the path is returned unchanged.
    if (extension.empty() || extension.find_first_of("*?[]/\\") != std::string::npos) continue;
    std::string completed = path;
    // With "txt", both "notes" and "notes." become "notes.txt". Reading back() needs a path that
    // is not empty, which on_save_response ensures.
    if (completed.back() != '.') completed += '.';
    return completed + extension;
  }
  return path;
}

// Takes the call back from the signal. Closing the question counts like Cancel: any response but
// Replace returns to the save dialog.
void on_replace_response(GtkDialog* question, gint response, gpointer data) {
  std::unique_ptr<SaveCall> call(static_cast<SaveCall*>(data));
  gtk_widget_destroy(GTK_WIDGET(question));
  if (response == GTK_RESPONSE_ACCEPT) return call->done(std::move(call->path));
  // Not replaced: back to the dialog, at the name it made.
  call->request.default_path = call->path;
  show_save_dialog(std::move(call));
}

// Asks, as GTK's own dialog does, before the completed name replaces a file.
void ask_to_replace(std::unique_ptr<SaveCall> call) {
  const fs::path path(call->path);
  const std::string primary = "A file named “" + text::utf8_lossy(path.filename().string()) +
                              "” already exists. Do you want to replace it?";
  const std::string secondary = "The file already exists in “" + text::utf8_lossy(path.parent_path().filename().string()) +
                                "”. Replacing it will overwrite its contents.";
  // File names go in as arguments of "%s", so a percent sign in one is not read as a format.
  GtkWidget* question = gtk_message_dialog_new(parent_of(*call->shell), GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION,
                                               GTK_BUTTONS_NONE, "%s", primary.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(question), "%s", secondary.c_str());
  gtk_dialog_add_button(GTK_DIALOG(question), "_Cancel", GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(question), "_Replace", GTK_RESPONSE_ACCEPT);
  gtk_dialog_set_default_response(GTK_DIALOG(question), GTK_RESPONSE_ACCEPT);
  // From here the response handler owns the call; it must not be touched after release().
  g_signal_connect(question, "response", G_CALLBACK(on_replace_response), call.release());
  gtk_widget_show(question);
}

void on_save_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<SaveCall> call(static_cast<SaveCall*>(data));
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  std::string chosen;
  if (response == GTK_RESPONSE_ACCEPT) {
    // The name and the filter are read before the unref below, which may destroy the chooser.
    if (gchar* name = gtk_file_chooser_get_filename(chooser)) {
      chosen = name;
      g_free(name);
    }
    call->filter = chosen_filter(chooser);
  }
  g_object_unref(dialog);
  // Covers a dismissed dialog and also an accepted one that has no local file name.
  if (chosen.empty()) return call->done(std::nullopt);
  call->path = with_filter_extension(chosen, call->request.filters, call->filter);
  // The dialog itself asked about the name as typed.
  if (call->path != chosen && something_at(call->path)) return ask_to_replace(std::move(call));
  call->done(std::move(call->path));
}

// Shows the dialog for a first try and again after a refused replacement, with the filter and path
// kept in the call. The filters must be added before one can be chosen. Ownership passes to
// on_save_response, and the function returns while the dialog is still open.
void show_save_dialog(std::unique_ptr<SaveCall> call) {
  GtkFileChooserNative* chooser =
      new_chooser(*call->shell, plain_text(call->request.title.value_or("Save File")), GTK_FILE_CHOOSER_ACTION_SAVE);
  GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
  gtk_file_chooser_set_do_overwrite_confirmation(files, TRUE);
  add_filters(files, call->request.filters);
  if (!call->request.filters.empty()) choose_filter(files, call->filter);
  if (call->request.default_path) start_at(files, *call->request.default_path, true);
  g_signal_connect(chooser, "response", G_CALLBACK(on_save_response), call.release());
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace

void GtkHostServices::open_dialog(const OpenDialogRequest& request, PathsDone done) {
  const char* fallback = request.directory ? "Open Folder" : (request.multiple ? "Open Files" : "Open File");
  GtkFileChooserNative* chooser =
      new_chooser(shell_, plain_text(request.title.value_or(fallback)),
                  request.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN);
  GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
  gtk_file_chooser_set_select_multiple(files, request.multiple);
  // Filters match file names, so a folder chooser gets none.
  if (!request.directory) add_filters(files, request.filters);
  if (request.default_path) start_at(files, *request.default_path, false);
  g_signal_connect(chooser, "response", G_CALLBACK(on_open_response), new OpenCall{std::move(done)});
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

void GtkHostServices::save_dialog(const SaveDialogRequest& request, PathDone done) {
  auto call = std::make_unique<SaveCall>();
  call->shell = &shell_;
  call->request = request;
  call->done = std::move(done);
  show_save_dialog(std::move(call));
}

// NUL characters are removed because the text is passed on through c_str(), where the first one
// would cut it short: "a", NUL, "b" becomes "ab".
std::string plain_text(std::string_view text) {
  std::string out = text::utf8_lossy(text);
  std::erase(out, '\0');
  return out;
}

}  // namespace korvane::desktop
