// The menu bar as GTK widgets. The File items (Exit among them) carry live accelerators; the
// Edit items show the usual shortcuts without taking them, so the page (terminals above all,
// where Ctrl+C is an interrupt) keeps its keys and its fields act on them themselves.
#include "platform/gtk/gtk_shell.h"

namespace korvane::platform {
namespace {

// "CmdOrCtrl+Shift+O" -> GTK's "<Primary><Shift>o".
bool parse_accelerator(const std::string& text, guint* key, GdkModifierType* modifiers) {
  // Modifiers are peeled off the front, one per pass, until no "+" is left; what remains is the
  // key. "CmdOrCtrl+Shift+O" adds <Primary>, then <Shift>, and leaves "O". An unknown modifier
  // fails the whole text.
  std::string gtk_form;
  std::string rest = text;
  for (;;) {
    // Searching from index 1 keeps a leading "+" as part of the key instead of cutting off an
    // empty modifier.
    auto plus = rest.find('+', 1);
    if (plus == std::string::npos) break;
    std::string part = rest.substr(0, plus);
    rest = rest.substr(plus + 1);
    if (part == "CmdOrCtrl" || part == "Ctrl" || part == "Control")
      gtk_form += "<Primary>";
    else if (part == "Shift")
      gtk_form += "<Shift>";
    else if (part == "Alt")
      gtk_form += "<Alt>";
    else
      return false;
  }
  // GTK looks keys up by name, so "," has to be spelled out. Single letters are lowered because
  // Shift is expressed by its modifier; longer names such as "F5" pass unchanged.
  if (rest == ",")
    rest = "comma";
  else if (rest.size() == 1)
    rest = std::string(1, static_cast<char>(g_ascii_tolower(rest[0])));
  gtk_form += rest;
  gtk_accelerator_parse(gtk_form.c_str(), key, modifiers);
  // GTK sets the key to 0 when it cannot parse the text.
  return *key != 0;
}

// Default label and shortcut for a menu kind with built-in behaviour; a null shortcut means none
// is shown.
struct Predefined {
  MenuItem::Kind kind;
  const char* label;
  const char* shortcut;
};

constexpr Predefined kPredefined[] = {
    {MenuItem::Kind::Undo, "Undo", "<Primary>z"},   {MenuItem::Kind::Redo, "Redo", "<Primary><Shift>z"},
    {MenuItem::Kind::Cut, "Cut", "<Primary>x"},     {MenuItem::Kind::Copy, "Copy", "<Primary>c"},
    {MenuItem::Kind::Paste, "Paste", "<Primary>v"}, {MenuItem::Kind::SelectAll, "Select All", "<Primary>a"},
    {MenuItem::Kind::Quit, "Quit", "<Primary>q"},   {MenuItem::Kind::About, "About", nullptr},
};

}  // namespace

// Builds the widget for one item and, through fill_gtk_menu, everything below it. top_id is the id
// of the outermost menu the item sits in, and is empty for an entry of the bar itself.
GtkWidget* GtkShell::build_menu_item(const MenuItem& item, const std::string& top_id) {
  if (item.kind == MenuItem::Kind::Separator) return gtk_separator_menu_item_new();
  if (item.kind == MenuItem::Kind::Submenu) {
    GtkWidget* entry = gtk_menu_item_new_with_label(item.label.c_str());
    GtkWidget* menu = gtk_menu_new();
    gtk_menu_set_accel_group(GTK_MENU(menu), accelerators_);
    // Deeper levels keep the outermost id rather than their parent's, so all submenus under one
    // top menu share its prefix.
    std::string child_top = top_id.empty() ? item.id : top_id;
    fill_gtk_menu(menu, item.children, child_top);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(entry), menu);
    // A top menu is recorded under its own id, any deeper one as "top/id": with ids "file",
    // "recent" and "older" nested in that order, the last is "file/older". Submenu ids must
    // therefore be unique within a top menu, or the later one recorded replaces the earlier.
    // replace_submenu_items looks menus up by this key.
    submenus_[top_id.empty() ? item.id : top_id + "/" + item.id] = menu;
    return entry;
  }
  if (item.kind == MenuItem::Kind::Normal) {
    GtkWidget* entry = gtk_menu_item_new_with_label(item.label.c_str());
    gtk_widget_set_sensitive(entry, item.enabled);
    guint key = 0;
    GdkModifierType modifiers{};
    // An accelerator that cannot be parsed costs the item its shortcut only; it is still built and
    // can be clicked.
    if (!item.accelerator.empty() && parse_accelerator(item.accelerator, &key, &modifiers))
      gtk_widget_add_accelerator(entry, "activate", accelerators_, key, modifiers, GTK_ACCEL_VISIBLE);
    // The widget owns this copy of the id and frees it when destroyed, so the handler does not
    // depend on the MenuItem living on.
    g_object_set_data_full(G_OBJECT(entry), "korvane-id", g_strdup(item.id.c_str()), g_free);
    g_signal_connect(entry, "activate", G_CALLBACK(+[](GtkMenuItem* clicked, gpointer self_raw) {
                       auto* self = static_cast<GtkShell*>(self_raw);
                       const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(clicked), "korvane-id"));
                       // The handler is read at click time, so one set after the menu was built
                       // still gets the call.
                       if (self->menu_handler_ && id) self->menu_handler_(id);
                     }),
                     this);
    return entry;
  }
  // A kind missing from the table leaves this null; the entry then has no shortcut, and an empty
  // label unless the item brings its own.
  const Predefined* known = nullptr;
  for (const auto& entry : kPredefined)
    if (entry.kind == item.kind) known = &entry;
  std::string label = !item.label.empty() ? item.label : (known ? known->label : "");
  GtkWidget* entry = gtk_menu_item_new_with_label(label.c_str());
  if (known && known->shortcut) {
    guint key = 0;
    GdkModifierType modifiers{};
    gtk_accelerator_parse(known->shortcut, &key, &modifiers);
    if (item.kind == MenuItem::Kind::Quit) {
      // Quitting is the window's own: its key is taken before the page sees it, as File's others are.
      gtk_widget_add_accelerator(entry, "activate", accelerators_, key, modifiers, GTK_ACCEL_VISIBLE);
    } else {
      // Setting the keys on the label only draws them; nothing is registered in accelerators_, so
      // the key press is not caught by the window.
      GtkWidget* child = gtk_bin_get_child(GTK_BIN(entry));
      if (GTK_IS_ACCEL_LABEL(child)) gtk_accel_label_set_accel(GTK_ACCEL_LABEL(child), key, modifiers);
    }
  }
  // Stored plus one because a kind of 0 would be a null pointer, which GObject treats as no data;
  // the callback subtracts it again.
  g_object_set_data(G_OBJECT(entry), "korvane-kind", GINT_TO_POINTER(static_cast<int>(item.kind) + 1));
  g_signal_connect(entry, "activate", G_CALLBACK(+[](GtkMenuItem* clicked, gpointer self_raw) {
                     auto kind = static_cast<MenuItem::Kind>(
                         GPOINTER_TO_INT(g_object_get_data(G_OBJECT(clicked), "korvane-kind")) - 1);
                     static_cast<GtkShell*>(self_raw)->activate_predefined(kind);
                   }),
                   this);
  return entry;
}

void GtkShell::fill_gtk_menu(GtkWidget* menu, const std::vector<MenuItem>& items, const std::string& top_id) {
  for (const auto& item : items) gtk_menu_shell_append(GTK_MENU_SHELL(menu), build_menu_item(item, top_id));
}

// Quit and About are handled before the view is checked, as they work without one; the editing
// commands need it.
void GtkShell::activate_predefined(MenuItem::Kind kind) {
  if (kind == MenuItem::Kind::Quit) {
    close_main_window();
    return;
  }
  if (kind == MenuItem::Kind::About) {
    // Before a menu has been set there is no model, so the name and version come from the
    // application context.
    const char* name = menu_model_ ? menu_model_->about_name.c_str() : context_.product_name.c_str();
    const char* version = menu_model_ ? menu_model_->about_version.c_str() : context_.version.c_str();
    gtk_show_about_dialog(window_ ? GTK_WINDOW(window_) : nullptr, "program-name", name, "version", version, nullptr);
    return;
  }
  if (view_ == nullptr) return;
  const char* command = nullptr;
  switch (kind) {
    case MenuItem::Kind::Undo: command = WEBKIT_EDITING_COMMAND_UNDO; break;
    case MenuItem::Kind::Redo: command = WEBKIT_EDITING_COMMAND_REDO; break;
    case MenuItem::Kind::Cut: command = WEBKIT_EDITING_COMMAND_CUT; break;
    case MenuItem::Kind::Copy: command = WEBKIT_EDITING_COMMAND_COPY; break;
    case MenuItem::Kind::Paste: command = WEBKIT_EDITING_COMMAND_PASTE; break;
    case MenuItem::Kind::SelectAll: command = WEBKIT_EDITING_COMMAND_SELECT_ALL; break;
    // Kinds without an editing command do nothing.
    default: return;
  }
  webkit_web_view_execute_editing_command(view_, command);
}

Result<void> GtkShell::set_app_menu(const MenuBar& menu) {
  if (window_ == nullptr) return fail("the main window is gone");
  if (menu_bar_ != nullptr) gtk_widget_destroy(menu_bar_);
  // Destroying the old bar destroyed its submenus too, so these pointers are stale; they must go
  // before build_menu_item records the new ones.
  submenus_.clear();
  menu_bar_ = gtk_menu_bar_new();
  for (const auto& top : menu.menus) gtk_menu_shell_append(GTK_MENU_SHELL(menu_bar_), build_menu_item(top, ""));
  gtk_box_pack_start(GTK_BOX(layout_), menu_bar_, FALSE, FALSE, 0);
  gtk_widget_show_all(menu_bar_);
  // The kept copy is what replace_submenu_items edits and the About dialog reads; until it is set,
  // replacements return false.
  menu_model_ = menu;
  return {};
}

// Updates the model first, then the widgets. False means there is no model or the model refused
// the change, and the widgets are left as they were.
bool GtkShell::replace_submenu_items(std::string_view menu_id, std::string_view submenu_id,
                                     std::vector<MenuItem> items) {
  if (!menu_model_) return false;
  // items is needed again below to build the widgets, so it is not moved here.
  if (!replace_items_in_menu_bar(*menu_model_, menu_id, submenu_id, items)) return false;
  auto found = submenus_.find(std::string(menu_id) + "/" + std::string(submenu_id));
  // The model has changed even if no widget is recorded under this key, so this still counts as
  // success.
  if (found == submenus_.end()) return true;
  GtkWidget* menu = found->second;
  // GTK returns a fresh list here, so destroying the children does not disturb the walk; the list
  // itself is ours to free.
  GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* at = children; at; at = at->next) gtk_widget_destroy(GTK_WIDGET(at->data));
  g_list_free(children);
  // Passing menu_id as the top id gives submenus among the new items the same kind of key as in a
  // full build.
  fill_gtk_menu(menu, items, std::string(menu_id));
  // New widgets start hidden, so the refilled menu has to be shown again.
  gtk_widget_show_all(menu);
  return true;
}

}  // namespace korvane::platform
