#pragma once

#include <QLineEdit>
#include <QString>
#include <QTest>
#include <QWidget>

namespace KelmControl::Testing {

// A named child the test cannot go on without.
template <typename T>
T* Child(QWidget& parent, const char* name) {
    auto* child = parent.findChild<T*>(QString::fromLatin1(name));
    if (!child) qFatal("no %s", name);
    return child;
}

// Replaces an edit's text as a user types it, key by key.
inline void Retype(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

}  // namespace KelmControl::Testing
