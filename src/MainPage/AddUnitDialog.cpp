#include "MainPage/AddUnitDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "Common/ManualUnits.h"
#include "Platform/ResourceLoader.h"

namespace KelmControl {

namespace {

QString Text(const char* key) {
    return Platform::ResourceLoader::GetString(QString::fromLatin1(key));
}

}  // namespace

AddUnitDialog::AddUnitDialog(Submit submit, QWidget* parent)
    : QDialog(parent), m_submit(std::move(submit)) {
    setObjectName(QStringLiteral("addUnitDialog"));
    setWindowTitle(Text("AddUnitTitle"));

    textUnitAddress = new QLineEdit;
    textUnitAddress->setObjectName(QStringLiteral("textUnitAddress"));
    textUnitAddress->setPlaceholderText(QStringLiteral("10.77.0.9"));
    textUnitName = new QLineEdit;
    textUnitName->setObjectName(QStringLiteral("textUnitName"));
    textUnitName->setMaxLength(Common::MANUAL_UNIT_NAME_MAX);
    textAddUnitError = new QLabel;
    textAddUnitError->setObjectName(QStringLiteral("textAddUnitError"));
    textAddUnitError->setTextFormat(Qt::PlainText);
    textAddUnitError->setWordWrap(true);
    textAddUnitError->setStyleSheet(QStringLiteral("color: #8c2a1c;"));
    textAddUnitError->hide();

    auto* form = new QFormLayout;
    form->addRow(Text("AddUnitAddressLabel"), textUnitAddress);
    form->addRow(QString(), textAddUnitError);
    form->addRow(Text("AddUnitNameLabel"), textUnitName);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(Text("AddUnitConfirm"));
    buttons->button(QDialogButtonBox::Cancel)->setText(Text("CancelText"));
    connect(buttons, &QDialogButtonBox::accepted, this, &AddUnitDialog::Accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A new try clears the last refusal.
    connect(textUnitAddress, &QLineEdit::textEdited, textAddUnitError, &QWidget::hide);

    auto* layout = new QVBoxLayout(this);
    auto* hint = new QLabel(Text("AddUnitHint"));
    hint->setWordWrap(true);
    layout->addWidget(hint);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // Wide enough for the refusals to wrap into a line or two, in any language.
    setMinimumWidth(fontMetrics().averageCharWidth() * 56);
    textUnitAddress->setFocus();
}

void AddUnitDialog::Accept() {
    using ViewModels::EAddUnitResult;
    const EAddUnitResult result = m_submit(textUnitAddress->text(), textUnitName->text());
    switch (result) {
        case EAddUnitResult::Added:
            accept();
            return;
        case EAddUnitResult::NotAnAddress:
            textAddUnitError->setText(Text("AddUnitNotAnAddress"));
            break;
        case EAddUnitResult::NotAUnitAddress:
            textAddUnitError->setText(Text("AddUnitNotAUnitAddress"));
            break;
        case EAddUnitResult::AlreadyAdded:
            textAddUnitError->setText(Text("AddUnitAlreadyAdded"));
            break;
    }
    textAddUnitError->show();
    // The dialog took its size without the refusal: it grows to show it whole.
    adjustSize();
    textUnitAddress->setFocus();
    textUnitAddress->selectAll();
}

}  // namespace KelmControl
