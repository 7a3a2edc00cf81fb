// A status-area icon with a menu, drawn by the desktop's indicator library when it is installed.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"

namespace corvella::fw {

struct TrayMenuItem {
  std::string id;  // empty for a separator
  std::string text;
};

enum class TrayMouseButton { Left, Right, Middle };
enum class TrayButtonState { Up, Down };
struct TrayIconEvent {
  enum class Kind { Click, DoubleClick, Enter, Move, Leave } kind;
  TrayMouseButton button = TrayMouseButton::Left;
  TrayButtonState state = TrayButtonState::Up;
};

struct TrayOptions {
  std::string id;
  std::string tooltip;
  std::vector<TrayMenuItem> menu;
  GdkPixbuf* icon = nullptr;  // borrowed; may be null
  std::function<void(const std::string& item_id)> on_menu;
  std::function<void(const TrayIconEvent&)> on_icon_event;
};

class Tray {
 public:
  virtual ~Tray() = default;
};

// Loads the indicator library at run time; fails with a readable text when it is missing.
Result<std::unique_ptr<Tray>> build_tray(TrayOptions options);

}  // namespace corvella::fw
