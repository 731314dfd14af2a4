// The server stops under a running client and comes back.

#include "MultiFixture.h"

#include "QtPrint.h"
#include "app/func.h"
#include "cards/WinAtr.h"
#include "cards/WinCard.h"
#include "cards/WinCtrl.h"

#include <QDialog>
#include <QLineEdit>

namespace {

TEST(ServerGone, ASaveFailsClearlyWritesNothingAndLoginWorksOnceTheServerIsBack)
{
    if (ServerPrefix().isEmpty()) GTEST_SKIP() << "firebird3.0-server is not installed";
    const TMultiDb db = MultiDatabase(TEngineMode::Server);
    Login(db);
    const int deal = Value(QStringLiteral("select min(DEAL_ID) from DEAL")).ToInt();
    const QString before = Value(QStringLiteral("select DEAL_NOTE from DEAL where DEAL_ID = %1").arg(deal)).AsText();
    {
        TWinCard card(nullptr, nullptr, nullptr);
        card.InitByUser(ObjList->GetObjByTable(QStringLiteral("DEAL")), UserId);
        card.SetRecId(Variant(deal));
        TWinCtrl* note = card.WinAtr->GetWinCtrlByFldName(QStringLiteral("DEAL_NOTE"));
        ASSERT_NE(note, nullptr);
        note->Edit()->setText(QStringLiteral("набрано до остановки"));

        ASSERT_TRUE(StopServer());
        QString message;
        try {
            card.OkClick(card.GetForm());
        } catch (const Exception& E) {
            message = E.Message();
        }
        EXPECT_TRUE(message.startsWith(QStringLiteral("Связь с сервером базы данных потеряна"))) << message.toStdString();
        EXPECT_NE(card.GetForm()->result(), QDialog::Accepted);
        EXPECT_EQ(note->Edit()->text(), QStringLiteral("набрано до остановки"));
    }
    ASSERT_TRUE(StartServer());

    // Logging in again (the teardown, then the login) works and finds the record as it was.
    Logout();
    EXPECT_FALSE(Connected);
    Login(db);
    EXPECT_TRUE(Connected);
    EXPECT_EQ(Value(QStringLiteral("select DEAL_NOTE from DEAL where DEAL_ID = %1").arg(deal)).AsText(), before);
    Logout();
}

}  // namespace
