/*
 * Dialogs for accounts: a user's own password change, adding a user or resetting a password, and
 * the administrator's list of users. TWinUsers owns a TAccountAdmin obtained from
 * SessionAccountAdmin and lends the raw pointer to each TWinUserEdit it opens. Each list action
 * reads the selected login from the table, calls the admin object, and Reload refills the table
 * while keeping that selection. Every OK handler raises before accept() when a check or an account
 * call fails, so the dialog stays open.
 */
#include "WinAccounts.h"

#include "FuncWin.h"
#include "core/SysUtils.h"
#include "meta/Accounts.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Every password field shares one left edge, width and height, and only ATop varies. Callers step
// ATop by 48 between fields.
TLabeledEdit* PasswordEdit(const QString& ACaption, QWidget* AOwner, int ATop)
{
    auto* e = new TLabeledEdit(ACaption, AOwner);
    e->setEchoMode(QLineEdit::Password);
    e->setGeometry(24, ATop, 233, 21);
    return e;
}

void CheckSame(const QString& APassword, const QString& ARepeat)
{
    // The comparison is exact, so a difference in spaces or case counts as a mismatch. Callers run
    // it before any account call, so a mismatch changes nothing.
    if (APassword != ARepeat) throw Exception(QStringLiteral("Пароль и его повтор не совпадают"));
}

// "ОК" and "Отмена" at the bottom right of a fixed-size dialog.
void PlaceButtons(QDialog* ADialog, QPushButton*& AOk, QPushButton*& ACancel)
{
    CreateOkCancelButtons(ADialog, AOk, ACancel);
    // Makes Enter press OK.
    AOk->setDefault(true);
}

}  // namespace

// -------------------------------------------------------- TWinChangePassword

TWinChangePassword::TWinChangePassword(QWidget* AOwner) : QDialog(AOwner)
{
    setWindowTitle(QStringLiteral("Сменить пароль"));
    setFixedSize(284, 209);
    leOld = PasswordEdit(QStringLiteral("Текущий пароль"), this, 29);
    leNew = PasswordEdit(QStringLiteral("Новый пароль"), this, 77);
    leNew2 = PasswordEdit(QStringLiteral("Новый пароль ещё раз"), this, 125);
    PlaceButtons(this, btOk, btCancel);
    connect(btOk, &QPushButton::clicked, this, &TWinChangePassword::btOkClick);
    leOld->setFocus();
}

void TWinChangePassword::btOkClick()
{
    // The repeat is checked first. accept() is reached only when the change also succeeds.
    CheckSame(leNew->text(), leNew2->text());
    ChangeOwnPassword(leOld->text(), leNew->text());
    accept();
}

// -------------------------------------------------------------- TWinUserEdit

TWinUserEdit::TWinUserEdit(QWidget* AOwner, TAccountAdmin* AAdmin, const QString& ALogin)
    : QDialog(AOwner), leName(nullptr), cbAdmin(nullptr), FAdmin(AAdmin), FNew(ALogin.isEmpty())
{
    // An empty ALogin (the default) selects the new-user form. A given login selects the password
    // reset.
    setWindowTitle(FNew ? QStringLiteral("Новый пользователь") : QStringLiteral("Новый пароль"));
    // Rows stack from top 29: each labeled edit adds 48 and the check box row adds 30. For a new
    // user that gives the login at 29, the name at 77, the passwords at 125 and 173, and the check
    // box at 203.
    int top = 29;
    leLogin = new TLabeledEdit(QStringLiteral("Логин"), this);
    leLogin->setGeometry(24, top, 233, 21);
    leLogin->setText(ALogin);
    // On a reset the login cannot be edited, so the new password always goes to the user chosen in
    // the list.
    leLogin->setReadOnly(!FNew);
    top += 48;
    if (FNew) {
        leName = new TLabeledEdit(QStringLiteral("Имя"), this);
        leName->setGeometry(24, top, 233, 21);
        top += 48;
    }
    lePass = PasswordEdit(FNew ? QStringLiteral("Пароль") : QStringLiteral("Новый пароль"), this, top);
    top += 48;
    lePass2 = PasswordEdit(QStringLiteral("Пароль ещё раз"), this, top);
    top += 30;
    if (FNew) {
        cbAdmin = new QCheckBox(QStringLiteral("Администратор"), this);
        cbAdmin->setGeometry(24, top, 233, 21);
        top += 30;
    }
    // The height adds 41 below the last row for the buttons. That is 233 + 41 = 274 for a new
    // user, and 155 + 41 = 196 for a reset, which has no name and no check box.
    setFixedSize(284, top + 41);
    PlaceButtons(this, btOk, btCancel);
    connect(btOk, &QPushButton::clicked, this, &TWinUserEdit::btOkClick);
    (FNew ? leLogin : lePass)->setFocus();
}

void TWinUserEdit::btOkClick()
{
    CheckSame(lePass->text(), lePass2->text());
    // leName and cbAdmin exist only in the new-user form, so they are read only in this branch.
    if (FNew)
        FAdmin->AddUser(leLogin->text(), leName->text(), lePass->text(), cbAdmin->isChecked());
    else
        FAdmin->SetPassword(leLogin->text(), lePass->text());
    accept();
}

// ----------------------------------------------------------------- TWinUsers

TWinUsers::TWinUsers(QWidget* AOwner) : QDialog(AOwner), FAdmin(SessionAccountAdmin())
{
    // FAdmin lives as long as this dialog, and the TWinUserEdit dialogs opened from it only borrow
    // it.
    setWindowTitle(QStringLiteral("Пользователи"));
    resize(640, 320);
    auto* layout = new QHBoxLayout(this);
    // The table starts with no rows. Reload sets the row count.
    tw = new QTableWidget(0, 3, this);
    tw->setHorizontalHeaderLabels({QStringLiteral("Логин"), QStringLiteral("Имя"), QStringLiteral("Администратор")});
    tw->setSelectionBehavior(QAbstractItemView::SelectRows);
    tw->setSelectionMode(QAbstractItemView::SingleSelection);
    // The table is read-only, and changes go only through the buttons.
    tw->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tw->verticalHeader()->hide();
    tw->setWordWrap(false);
    tw->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(tw, 1);
    auto* buttons = new QVBoxLayout;
    // The lambda adds each button to the vertical layout in call order and connects it to its
    // handler.
    const auto button = [&](const QString& ACaption, void (TWinUsers::*AHandler)()) {
        auto* b = new QPushButton(ACaption, this);
        buttons->addWidget(b);
        connect(b, &QPushButton::clicked, this, AHandler);
        return b;
    };
    btAdd = button(QStringLiteral("Добавить…"), &TWinUsers::AddClick);
    btPassword = button(QStringLiteral("Сменить пароль…"), &TWinUsers::PasswordClick);
    btAdmin = button(QStringLiteral("Администратор"), &TWinUsers::AdminClick);
    btRemove = button(QStringLiteral("Удалить"), &TWinUsers::RemoveClick);
    // The stretch pushes "Закрыть" to the bottom of the button column.
    buttons->addStretch(1);
    btClose = new QPushButton(QStringLiteral("Закрыть"), this);
    connect(btClose, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(btClose);
    layout->addLayout(buttons);
    Reload();
}

// Defined here because the header only forward-declares TAccountAdmin, and the unique_ptr needs
// the complete type where it is destroyed.
TWinUsers::~TWinUsers() = default;

void TWinUsers::Reload()
{
    // The selected login is read before the rows are rebuilt, so the same user stays selected
    // after an add or a change.
    const QString current = CurrentLogin();
    const QList<TAccountUser> users = FAdmin->Users();
    tw->setRowCount(int(users.size()));
    for (int i = 0; i < users.size(); ++i) {
        const TAccountUser& u = users[i];
        tw->setItem(i, 0, new QTableWidgetItem(u.Login));
        tw->setItem(i, 1, new QTableWidgetItem(u.Name));
        // AdminClick reads this column back: only "да" counts as administrator, while a user
        // without an account or a non-administrator shows other text.
        tw->setItem(i, 2, new QTableWidgetItem(!u.Account ? QStringLiteral("нет учётной записи")
                                                : u.Admin  ? QStringLiteral("да")
                                                           : QString()));
        if (u.Login == current) tw->selectRow(i);
    }
    tw->resizeColumnsToContents();
}

QString TWinUsers::CurrentLogin() const
{
    const int row = tw->currentRow();
    // A selected row can have no item in column 0 while the table is being filled, so both cases
    // yield an empty login.
    if (row < 0 || !tw->item(row, 0)) return {};
    return tw->item(row, 0)->text();
}

namespace {
QString ChosenLogin(const TWinUsers& AWin)
{
    const QString login = AWin.CurrentLogin();
    // Raising here stops the calling handler before any question or account call.
    if (login.isEmpty()) throw Exception(QStringLiteral("Выберите пользователя в списке"));
    return login;
}
}  // namespace

void TWinUsers::AddClick()
{
    TWinUserEdit dlg(this, FAdmin.get());
    // The list is refreshed only when the new user was really added.
    if (dlg.exec() == QDialog::Accepted) Reload();
}

void TWinUsers::PasswordClick()
{
    TWinUserEdit dlg(this, FAdmin.get(), ChosenLogin(*this));
    // A password reset changes nothing the table shows, so no Reload is needed.
    dlg.exec();
}

void TWinUsers::AdminClick()
{
    const QString login = ChosenLogin(*this);
    // Taken from the displayed text, so it matches the last Reload. A row reading "нет учётной
    // записи" counts as non-administrator and is offered the grant.
    const bool admin = tw->item(tw->currentRow(), 2)->text() == QLatin1String("да");
    const QString question = admin ? QStringLiteral("Снять с пользователя \"%1\" права администратора?")
                                   : QStringLiteral("Дать пользователю \"%1\" права администратора?");
    if (MessageDlgAtControl(question.arg(login), QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, btAdmin) !=
        QMessageBox::Yes)
        return;
    // Flips the displayed state, then refreshes so the column shows the new value.
    FAdmin->SetAdmin(login, !admin);
    Reload();
}

void TWinUsers::RemoveClick()
{
    const QString login = ChosenLogin(*this);
    if (MessageDlgAtControl(QStringLiteral("Удалить пользователя \"%1\" и его учётную запись?").arg(login),
                            QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, btRemove) != QMessageBox::Yes)
        return;
    // RemoveUser sets kept when the user's row stays because other data refers to it. Reload runs
    // before the message so the list already shows the result.
    bool kept = false;
    FAdmin->RemoveUser(login, &kept);
    Reload();
    if (kept)
        ShowMessage(QStringLiteral("Учётная запись \"%1\" удалена. Запись пользователя осталась: на неё ссылаются "
                                   "данные (например, сделки, где он менеджер).")
                        .arg(login));
}
