#pragma once

#include <QDialog>
#include <functional>

#include "ViewModels/IMainViewModel.h"

class QLabel;
class QLineEdit;

namespace KelmControl {

// "Add unit by address": an IPv4 address and an optional name. OK hands both
// to the submit function; a refusal is said next to the address and the
// dialog stays, an addition closes it.
class AddUnitDialog : public QDialog {
    Q_OBJECT
public:
    using Submit =
        std::function<ViewModels::EAddUnitResult(const QString& address, const QString& name)>;

    AddUnitDialog(Submit submit, QWidget* parent);

private:
    void Accept();

    Submit m_submit;
    QLineEdit* textUnitAddress;
    QLineEdit* textUnitName;
    QLabel* textAddUnitError;
};

}  // namespace KelmControl
