// The login dialog: connects, looks the login name up in USR, loads the
// catalogue while its progress bar advances, and stores the session's user.
#pragma once

#include "FuncWin.h"
#include "core/IBX.h"

#include <QDialog>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;

class TLoginForm : public QDialog {
    Q_OBJECT
public:
    explicit TLoginForm(QWidget* AOwner);
    ~TLoginForm() override;

    TLabeledEdit* leLogin;
    TLabeledEdit* lePass;
    QProgressBar* pb;
    QPushButton* btOk;
    QPushButton* btCancel;
    QLabel* lbStatus;  // below the buttons; the dialog grows for it when it has a text

    // Shows AText below the buttons (none: the dialog keeps its size).
    void SetStatus(const QString& AText);

    // "ОК": the login. Closes the dialog with OK on success; any failure
    // propagates with the dialog left open and nothing connected.
    void btOkClick();

protected:
    void showEvent(QShowEvent* AEvent) override;

private:
    // An installed client's first start: the demo database is made while
    // the status says so, then the status tells where it is.
    void FirstStart();

    std::unique_ptr<TIBSQL> IBSQL;  // the login statement
    bool FShown = false;
};
