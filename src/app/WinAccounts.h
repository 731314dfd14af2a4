// Accounts in the program (a team database with logins by password): the
// user's own password change ("Файл" / "Сменить пароль…") and the
// administrator's list of users ("Настройки" / "Пользователи…").
#pragma once

#include "FuncWin.h"

#include <QDialog>
#include <memory>

class QCheckBox;
class QPushButton;
class QTableWidget;
class TAccountAdmin;

// "Сменить пароль": the current password, the new one twice.
class TWinChangePassword : public QDialog {
    Q_OBJECT
public:
    explicit TWinChangePassword(QWidget* AOwner);
    TLabeledEdit* leOld;
    TLabeledEdit* leNew;
    TLabeledEdit* leNew2;
    QPushButton* btOk;
    QPushButton* btCancel;
    // Changes the password and closes; a failure leaves the dialog open.
    void btOkClick();
};

// A new user (login, name, first password twice, administrator) or, with
// ALogin given, a new password for that user.
class TWinUserEdit : public QDialog {
    Q_OBJECT
public:
    TWinUserEdit(QWidget* AOwner, TAccountAdmin* AAdmin, const QString& ALogin = {});
    TLabeledEdit* leLogin;
    TLabeledEdit* leName;  // none when a password is reset
    TLabeledEdit* lePass;
    TLabeledEdit* lePass2;
    QCheckBox* cbAdmin;  // none when a password is reset
    QPushButton* btOk;
    QPushButton* btCancel;
    void btOkClick();

private:
    TAccountAdmin* FAdmin;
    bool FNew;
};

// The users of the database with their accounts.
class TWinUsers : public QDialog {
    Q_OBJECT
public:
    // Raises when the session's user may not manage accounts.
    explicit TWinUsers(QWidget* AOwner);
    ~TWinUsers() override;
    QTableWidget* tw;  // Логин, Имя, Администратор
    QPushButton* btAdd;
    QPushButton* btPassword;
    QPushButton* btAdmin;
    QPushButton* btRemove;
    QPushButton* btClose;

    void Reload();
    QString CurrentLogin() const;  // empty when no row is chosen
    void AddClick();
    void PasswordClick();
    void AdminClick();
    void RemoveClick();

private:
    std::unique_ptr<TAccountAdmin> FAdmin;
};
