// The window's questions and messages. Handlers ask through the Dialogs
// interface only, so the program shows real message boxes while tests answer
// by script.
#pragma once

#include <QString>
#include <QStringList>

class QCoreApplication;

namespace solvir::ui {

// Kinds of confirmation box; each shows its own icon.
enum class MsgDlgType { Confirmation, Warning };

// Modal results, as the handlers compare them.
inline constexpr int mrCancel = 2;
inline constexpr int mrYes = 6;

class Dialogs {
 public:
  virtual ~Dialogs() = default;

  // A question with the buttons Yes and Cancel, Cancel being the default
  // button: Enter at once, Esc and closing the box all give mrCancel. Only
  // mrYes means yes.
  virtual int MessageDlg(const QString& text, MsgDlgType type) = 0;
  // A refusal that asks nothing: one OK button, no icon, the application title.
  virtual void ShowMessage(const QString& text) = 0;
  // An error that ended an event, titled with the application title.
  virtual void ShowError(const QString& text) = 0;
  // Asks where to save a new file; `filters` as QFileDialog takes them. An
  // empty name means the user cancelled. The dialog does not ask about
  // replacing a file: the caller asks about the file it will really write.
  // `selectedFilter`, when given, gets the filter the user chose.
  virtual QString AskSaveFileName(const QString& caption, const QString& filters,
                                  QString* selectedFilter = nullptr) {
    (void)caption;
    (void)filters;
    (void)selectedFilter;
    return {};
  }
  // Asks which existing file to open; empty when the user cancelled.
  virtual QString AskOpenFileName(const QString& caption, const QString& filters) {
    (void)caption;
    (void)filters;
    return {};
  }
  // Asks which of `sections` (shown in the order given) to take; its place in
  // `sections`, or -1 when the user cancelled.
  virtual int ChooseSection(const QString& title, const QStringList& sections) {
    (void)title;
    (void)sections;
    return -1;
  }
  // Asks one value for each of `names`, each field starting with the value of
  // the same place in `values`, which gets the answers. False when the user
  // cancelled; `values` is then as it was.
  virtual bool AskParameters(const QString& title, const QStringList& names, QStringList& values) {
    (void)title;
    (void)names;
    (void)values;
    return false;
  }
};

// The real boxes, on QMessageBox, modal over the active window.
class QtDialogs final : public Dialogs {
 public:
  int MessageDlg(const QString& text, MsgDlgType type) override;
  void ShowMessage(const QString& text) override;
  void ShowError(const QString& text) override;
  QString AskSaveFileName(const QString& caption, const QString& filters,
                          QString* selectedFilter = nullptr) override;
  QString AskOpenFileName(const QString& caption, const QString& filters) override;
  int ChooseSection(const QString& title, const QStringList& sections) override;
  bool AskParameters(const QString& title, const QStringList& names, QStringList& values) override;
};

// The application title: the title of message and error boxes. It is not
// appended to window captions.
void SetApplicationTitle(const QString& title);
QString ApplicationTitle();

// Installs Qt's own Russian texts ("Да", "Отмена" ...) for standard buttons
// and menus. Returns false when the translation file is not installed.
bool InstallQtTranslations(QCoreApplication& app);

}  // namespace solvir::ui
