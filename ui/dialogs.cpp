/*
 * Implements the real message and file boxes of the Dialogs interface on QMessageBox and
 * QFileDialog, and keeps the application title that heads every box. Each box is modal over the
 * active window and shows its text as plain text.
 */
#include "ui/dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>

namespace solvir::ui {
namespace {

// A function-local static is built on first use, so the title can be set or read at any point of
// start-up, whatever order globals are initialised in.
QString& TitleStore() {
  static QString title;
  return title;
}

// Null when no window of the application is active; the box then opens without a parent.
QWidget* BoxParent() {
  return QApplication::activeWindow();
}

// Boxes name sections and subsections, which may hold anything a user typed:
// "<h1>" or a link must show as typed, never as a heading or a link.
void ShowAsTyped(QMessageBox& box) {
  box.setTextFormat(Qt::PlainText);
}

}  // namespace

void SetApplicationTitle(const QString& title) {
  TitleStore() = title;
}

QString ApplicationTitle() {
  return TitleStore();
}

int QtDialogs::MessageDlg(const QString& text, MsgDlgType type) {
  QMessageBox box(type == MsgDlgType::Warning ? QMessageBox::Warning : QMessageBox::Question,
                  ApplicationTitle(), text, QMessageBox::Yes | QMessageBox::Cancel, BoxParent());
  ShowAsTyped(box);
  box.setDefaultButton(QMessageBox::Cancel);
  box.setEscapeButton(QMessageBox::Cancel);
  box.exec();
  // Any exit other than the Yes button gives mrCancel, including Esc and closing the box.
  return box.clickedButton() == box.button(QMessageBox::Yes) ? mrYes : mrCancel;
}

void QtDialogs::ShowMessage(const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, ApplicationTitle(), text, QMessageBox::Ok, BoxParent());
  ShowAsTyped(box);
  box.exec();
}

void QtDialogs::ShowError(const QString& text) {
  QMessageBox box(QMessageBox::Critical, ApplicationTitle(), text, QMessageBox::Ok, BoxParent());
  ShowAsTyped(box);
  box.exec();
}

QString QtDialogs::AskSaveFileName(const QString& caption, const QString& filters,
                                   QString* selectedFilter) {
  // DontConfirmOverwrite keeps the dialog silent about existing files, so a caller can add an
  // extension first and then ask about the file it will really write.
  return QFileDialog::getSaveFileName(BoxParent(), caption, QDir::homePath(), filters,
                                      selectedFilter, QFileDialog::DontConfirmOverwrite);
}

QString QtDialogs::AskOpenFileName(const QString& caption, const QString& filters) {
  return QFileDialog::getOpenFileName(BoxParent(), caption, QDir::homePath(), filters);
}

bool InstallQtTranslations(QCoreApplication& app) {
  // Parented to the application, which then owns it; it is deleted here only when loading fails.
  auto* translator = new QTranslator(&app);
  if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"),
                        QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  return app.installTranslator(translator);
}

}  // namespace solvir::ui
