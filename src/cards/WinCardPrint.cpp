/*
 * Builds the printable pages of a card and shows them in the print preview. CollectFields walks
 * the control tree depth first: each tab sheet becomes a heading row and each node bound to a
 * record item becomes a label and value row, with a parallel flag vector marking the headings.
 * NewCardPrint passes these rows to the list print, then adds one table for each detail tab whose
 * list has a query and columns. PrintCard only builds the pages and previews them.
 */
#include "WinCardPrint.h"

#include "WinCard.h"
#include "WinCtrl.h"
#include "WinDetTbl.h"

#include <QCheckBox>
#include <QDate>
#include <QLineEdit>
#include <QTabWidget>

namespace {

// The text an editor shows for its value.
QString ShownText(const TWinCtrl* ANode)
{
    // The editor kinds are tried in turn; any other kind falls back to the text of its value.
    if (const TButtonEdit* edit = ANode->Edit()) return edit->text();
    // An unchecked date has no value, so its row stays empty.
    if (const TDateCheckEdit* date = ANode->DateEdit())
        return date->Checked() ? date->Date().toString(QStringLiteral("dd.MM.yyyy")) : QString();
    if (const TGrayCheckBox* box = ANode->CheckBox()) {
        switch (box->checkState()) {
        case Qt::Checked: return QStringLiteral("да");
        case Qt::Unchecked: return QStringLiteral("нет");
        // The grayed state means no value and prints as an empty text.
        default: return QString();
        }
    }
    return ANode->Value().AsText();
}

QString LabelText(const TWinCtrl* ANode)
{
    QString label = ANode->Caption().trimmed();
    // A trailing colon and the mnemonic ampersands are dropped, so "&Name:" prints as "Name".
    if (label.endsWith(u':')) label.chop(1);
    return label.remove(u'&');
}

// Fields in the card's order; a tab's caption heads its fields.
void CollectFields(const TWinCtrl* ANode, std::vector<std::pair<QString, QString>>& AFields, std::vector<bool>& ASection)
{
    // Every child is descended into, bound or not, so fields inside page controls and tabs still
    // appear; both vectors always grow together and stay the same length.
    for (const auto& child : *ANode) {
        if (child->Ctrl->CtrlType == ctTabSheet) {
            AFields.emplace_back(LabelText(child.get()), QString());
            ASection.push_back(true);
        } else if (child->AtrItem) {
            AFields.emplace_back(LabelText(child.get()), ShownText(child.get()));
            ASection.push_back(false);
        }
        CollectFields(child.get(), AFields, ASection);
    }
}

}  // namespace

std::unique_ptr<TListPrint> NewCardPrint(TWinCard* ACard)
{
    // The title comes from the open form's window when there is one, otherwise from the object's
    // caption.
    QString title = ACard->GetForm() ? ACard->GetForm()->windowTitle() : ACard->Card->Obj->Capt;
    auto print = std::make_unique<TListPrint>(title, QStringList());
    std::vector<std::pair<QString, QString>> fields;
    std::vector<bool> section;
    if (TWinCtrl* root = ACard->WinAtr->GetRootWinCtrl()) CollectFields(root, fields, section);
    print->AddFields(fields, section);
    // Detail tables are added only when the card shows a record with an id.
    if (ACard->WinDetBook && !ACard->RecId().IsEmptyOrNull()) {
        QTabWidget* pc = ACard->WinDetBook->PageControl();
        for (int i = 0; i < ACard->WinDetBook->Count(); ++i) {
            // Pages that are not detail tables, or have no table, are skipped.
            auto* tab = dynamic_cast<TWinDetTbl*>(ACard->WinDetBook->Items(i));
            if (!tab || !tab->WinTbl) continue;
            TListSource source = tab->WinTbl->ListSource();
            if (source.Select.isEmpty() || source.Columns.empty()) continue;
            // The card names the parent already.
            source.Filters.clear();
            // The caption comes from the page control's tab at the same index when there is one,
            // otherwise from the list's own caption.
            print->AddTable(pc && i < pc->count() ? pc->tabText(i).remove(u'&') : source.Capt, source);
        }
    }
    return print;
}

void PrintCard(TWinCard* ACard)
{
    std::unique_ptr<TListPrint> print = NewCardPrint(ACard);
    ShowPrintPreview(*print, ACard->GetForm());
}
