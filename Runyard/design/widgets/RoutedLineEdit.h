#pragma once
// A single-line text field that sees chosen keys before its own text editing does.
//
// The user of the field names the keys it wants (`setRoutedKeys`) and the function that acts on them
// (`setKeyRouter`). For a routed key the field
//  - accepts the ShortcutOverride event, so a window shortcut on the same key (a menu's Ctrl+E, say)
//    does not fire while the field has focus, and
//  - hands the KeyPress to the router before QLineEdit sees it; when the router answers true the key
//    is consumed, when it answers false the line edit handles it as usual.
// Return and keypad Enter are one key: the router always sees Qt::Key_Return. Tab and Shift+Tab
// (which Qt delivers as Qt::Key_Backtab) never move the focus out of the field, routed or not.
#include <QLineEdit>
#include <functional>
#include <vector>

namespace runyard::design {

struct RoutedKey {
    // Which states of the Control key (the platform's command key here) the route applies to.
    enum class Control { Any, Held, NotHeld };

    int key = 0; // a Qt::Key; Qt::Key_Enter is matched as Qt::Key_Return
    Control control = Control::Any;

    bool matches(int normalisedKey, Qt::KeyboardModifiers modifiers) const;
};

class RoutedLineEdit : public QLineEdit {
    Q_OBJECT
  public:
    // Receives the routed key (Enter folded into Return) and the modifiers held, without the keypad
    // flag. Answers true when it handled the key.
    using KeyRouter = std::function<bool(int key, Qt::KeyboardModifiers modifiers)>;

    explicit RoutedLineEdit(QWidget* parent = nullptr);

    void setRoutedKeys(std::vector<RoutedKey> keys);
    void setKeyRouter(KeyRouter router);

    // Qt::Key_Enter becomes Qt::Key_Return; every other key is unchanged.
    static int normalisedKey(int key);
    // Whether `key` with `modifiers` is one of the routed keys.
    bool routes(int key, Qt::KeyboardModifiers modifiers) const;

  protected:
    bool event(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

  private:
    std::vector<RoutedKey> routedKeys_;
    KeyRouter router_;
};

} // namespace runyard::design
