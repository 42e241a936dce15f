#pragma once

#include <QMainWindow>

namespace kestrova {

// A window that can hold off the user while it is busy: with `isUserInteractionEnabled` false it drops
// clicks, drags, keys, scrolling, tablet, touch and gesture input aimed at it or any of its widgets, while
// pointer movement without a button, entering and leaving, modifier keys, cursor changes and everything that
// is not input still pass. Its toolbars cannot be hidden by the user. The kit's window keys (Ctrl+W, Ctrl+M)
// are keys like any other: a paused window ignores them too.
class UserInteractionPausableWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit UserInteractionPausableWindow(QWidget *parent = nullptr);
    ~UserInteractionPausableWindow() override;

    bool isUserInteractionEnabled() const { return m_isUserInteractionEnabled; }
    void setUserInteractionEnabled(bool enabled);

    // Whether a paused window drops `event`.
    static bool dropsWhilePaused(const QEvent &event);

    // No menu of toolbars to show or hide.
    QMenu *createPopupMenu() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool belongsToThisWindow(QObject *object) const;

    bool m_isUserInteractionEnabled = true;
};

} // namespace kestrova
