// "Печать…" of a card: its fields as label and value (a tab's fields under
// the tab's caption) and its detail tabs as tables, read back from a PDF.
#include "CardsFixture.h"
#include "GuiTest.h"
#include "PreviewStep.h"
#include "ReadBack.h"
#include "cards/WinCard.h"
#include "cards/WinCardPrint.h"
#include "cards/WinDetTbl.h"

#include <QPushButton>
#include <QTemporaryDir>

namespace {

class CardPrintTest : public DealsTest {
protected:
    CardPrintTest() : FSep(DecimalSeparator()) { SetDecimalSeparator(u','); }
    ~CardPrintTest() override { SetDecimalSeparator(FSep); }

    std::unique_ptr<TWinCard> DealCard()
    {
        MakeDeals(true);
        auto card = std::make_unique<TWinCard>(nullptr, nullptr, nullptr);
        card->InitByUser(Obj(D.Deal), 0);
        card->SetRecId(10);
        return card;
    }

private:
    QChar FSep;
};

}  // namespace

TEST_F(CardPrintTest, PdfOfACardHoldsItsFieldsAndItsDetailTables)
{
    auto card = DealCard();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("card.pdf"));
    PrintToPdf(*NewCardPrint(card.get()), path);
    const QString text = PdfText(path);
    // Label and value on one line, in the card's order; a tab's caption above its fields.
    const QStringList lines = text.split(u'\n');
    // The first line after AFrom that starts with ALabel and holds AValue.
    auto lineOf = [&](const QString& ALabel, const QString& AValue = {}, int AFrom = -1) {
        for (int i = AFrom + 1; i < lines.size(); ++i)
            if (lines[i].trimmed().startsWith(ALabel) && lines[i].contains(AValue)) return i;
        return -1;
    };
    const struct {
        QString Label, Value;
    } fields[] = {{"Номер", "D-10"}, {"Клиент", "Альфа"}, {"Закрыта", "да"}, {"Скидка", "1,5"},
                  {"Дата", "10.01.2024"}, {"Количество", "5"}};
    int last = -1;
    for (const auto& f : fields) {
        SCOPED_TRACE(f.Label.toStdString());
        const int line = lineOf(f.Label, f.Value, last);
        ASSERT_GE(line, 0) << "in the card's order, with its value\n" << text.toStdString();
        last = line;
    }
    // A tab's caption heads its fields.
    EXPECT_LT(lineOf("Даты"), lineOf("Дата", "10.01.2024"));
    EXPECT_LT(lineOf("Количество"), lineOf("Количество", "5", lineOf("Количество")));
    // The products tab as a table with its totals.
    auto* tab = dynamic_cast<TWinDetTbl*>(card->WinDetBook->Items(0));
    ASSERT_TRUE(tab && tab->WinTbl);
    EXPECT_TRUE(text.contains(card->WinDetBook->PageControl()->tabText(0).remove(u'&')));
    for (int r = 0; r < tab->WinTbl->Count(); ++r)
        for (int col = 1; col <= 3; ++col)
            EXPECT_TRUE(text.contains(tab->WinTbl->CellText(r, col))) << tab->WinTbl->CellText(r, col).toStdString();
    EXPECT_TRUE(text.contains("Итого, строк: 2"));
    EXPECT_TRUE(text.contains("17")) << "the products' sum";
    EXPECT_TRUE(text.contains("Страница 1 из 1"));
}

TEST_F(CardPrintTest, ThePrintButtonOfACardOpensItsPreview)
{
    auto card = DealCard();
    auto* button = card->GetForm()->findChild<QPushButton*>(QStringLiteral("PrintButton"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "Печать…");
    card->GetForm()->show();
    Settle();
    int pages = 0;
    TModalScript script({ClosePreview(&pages)});
    button->click();
    ASSERT_TRUE(script.Wait());
    EXPECT_EQ(pages, 1);
    card->GetForm()->hide();
}
