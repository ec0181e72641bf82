#include "platform/ui/enter_as_tab.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace corvane::ui {

namespace {

// QWidget::focusNextPrevChild is protected; this reaches it through a derived class so
// the window's own Tab handling (including any override) moves the focus.
struct FocusAccess : QWidget {
    using QWidget::focusNextPrevChild;
};

bool isEnterKey(const QKeyEvent* key) {
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
    return !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

// Installed on the application so it sees a key before the control with the focus.
class EnterAsTabFilter final : public QObject {
  public:
    explicit EnterAsTabFilter(QWidget* window) : QObject(window), window(window) {
        setObjectName(QStringLiteral("enterAsTab"));
    }

    bool suspended = false;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease &&
            type != QEvent::ShortcutOverride)
            return false;
        if (suspended || !watched->isWidgetType()) return false;
        auto* target = static_cast<QWidget*>(watched);
        if (target->window() != window) return false;
        if (!isEnterKey(static_cast<QKeyEvent*>(event))) return false;
        // A shortcut bound to Enter would otherwise fire before the key press arrives.
        if (type == QEvent::ShortcutOverride) {
            event->accept();
            return false;
        }
        if (type == QEvent::KeyPress) (window->*(&FocusAccess::focusNextPrevChild))(true);
        return true;
    }

  private:
    QWidget* window;
};

EnterAsTabFilter* filterOf(QWidget* window) {
    if (!window) return nullptr;
    return dynamic_cast<EnterAsTabFilter*>(
        window->findChild<QObject*>(QStringLiteral("enterAsTab"), Qt::FindDirectChildrenOnly));
}

}  // namespace

void installEnterAsTab(QWidget* window) {
    if (!window || filterOf(window)) return;
    qApp->installEventFilter(new EnterAsTabFilter(window));
}

void setEnterAsTabSuspended(QWidget* window, bool suspended) {
    if (EnterAsTabFilter* filter = filterOf(window)) filter->suspended = suspended;
}

bool isEnterAsTabSuspended(QWidget* window) {
    EnterAsTabFilter* filter = filterOf(window);
    return filter && filter->suspended;
}

}  // namespace corvane::ui
