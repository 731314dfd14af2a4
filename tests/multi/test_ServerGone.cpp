// The server stops under a running client and comes back.

#include "MultiFixture.h"

#include "QtPrint.h"
#include "app/func.h"
#include "cards/WinCard.h"
#include "meta/DbError.h"

#include <QDialog>
#include <QLineEdit>

namespace {

// The deal card lives only inside the inner block, so it is destroyed before the server is started
// again and before the session is torn down and reopened.
TEST(ServerGone, ASaveFailsClearlyWritesNothingAndLoginWorksOnceTheServerIsBack)
{
    if (ServerPrefix().isEmpty()) GTEST_SKIP() << "firebird3.0-server is not installed";
    const TMultiDb db = MultiDatabase(TEngineMode::Server);
    Login(db);
    // The lowest DEAL_ID picks a deal that exists in the demo data; its note is read while still
    // connected, so the final comparison shows that the failed save wrote nothing.
    const int deal = Value(QStringLiteral("select min(DEAL_ID) from DEAL")).ToInt();
    const QString before = Value(QStringLiteral("select DEAL_NOTE from DEAL where DEAL_ID = %1").arg(deal)).AsText();
    {
        QLineEdit* note = nullptr;
        auto card = DealCardWithNote(deal, QStringLiteral("набрано до остановки"), &note);
        // The server is stopped after the card is filled in, so the lost connection is met at the
        // save, not when the card opens.
        ASSERT_TRUE(StopServer());
        const QString message = OkMessage(*card);
        EXPECT_TRUE(message.startsWith(QStringLiteral("Связь с сервером базы данных потеряна"))) << message.toStdString();
        EXPECT_NE(card->GetForm()->result(), QDialog::Accepted);
        EXPECT_EQ(note->text(), QStringLiteral("набрано до остановки"));
    }
    ASSERT_TRUE(StartServer());

    // Logging in again (the teardown, then the login) works and finds the record as it was.
    Logout();
    // After a lost connection, Logout must still leave Connected false, or the following Login
    // would not reconnect.
    EXPECT_FALSE(Connected);
    Login(db);
    EXPECT_TRUE(Connected);
    EXPECT_EQ(Value(QStringLiteral("select DEAL_NOTE from DEAL where DEAL_ID = %1").arg(deal)).AsText(), before);
    Logout();
}

// Logging in through a server: a wrong password and a server that is not
// running are told in Russian, the server's text kept as the details.
TEST(ServerGone, AWrongPasswordAndAStoppedServerAreToldAtLogin)
{
    if (ServerPrefix().isEmpty()) GTEST_SKIP() << "firebird3.0-server is not installed";
    const TMultiDb db = MultiDatabase(TEngineMode::Server);
    // Opens a fresh connection with the given password, outside the application's login. Any
    // exception is turned into message and details by ErrorText. A success closes the connection
    // and answers the marker "<connected>" with empty details, so success and failure compare
    // alike.
    const auto shown = [&](const QString& APassword) {
        auto conn = NewIBDatabase();
        conn->DatabaseName = db.Connection;
        conn->Params = QStringList{QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=") + APassword,
                                   QStringLiteral("lc_ctype=UTF8")};
        try {
            conn->Open();
        } catch (...) {
            return ErrorText(std::current_exception());
        }
        conn->Close();
        return TErrorText{QStringLiteral("<connected>"), {}};
    };
    const TErrorText wrong = shown(QStringLiteral("not-the-password"));
    EXPECT_EQ(wrong.Message, QStringLiteral("Неверный логин или пароль"));
    EXPECT_TRUE(wrong.Details.contains(QStringLiteral("password"))) << wrong.Details.toStdString();

    // The server is started again right after the failed attempt and before the checks, so a
    // failing EXPECT leaves it running for the last call and later tests.
    ASSERT_TRUE(StopServer());
    const TErrorText gone = shown(QStringLiteral("plumvexor"));
    ASSERT_TRUE(StartServer());
    EXPECT_TRUE(gone.Message.startsWith(QStringLiteral("Сервер базы данных недоступен"))) << gone.Message.toStdString();
    EXPECT_FALSE(gone.Details.contains(QStringLiteral("потеряна"))) << "nothing was ever connected";
    // The same password that met the stopped server now connects, which shows that the server is
    // back.
    EXPECT_EQ(shown(QStringLiteral("plumvexor")).Message, QStringLiteral("<connected>"));
}

}  // namespace
