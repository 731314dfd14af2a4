/*
 * Builds the control tree of a generated card the way the designer would. DbLayOutCard makes a
 * Root control and fills it row by row: DbFirstFieldCtrl places the first field from the
 * container's width, and DbNextFieldCtrl places each further field from the control just added,
 * copying its left edge, width and label column. After a container is filled, DbMakeRoomForLabels
 * shifts its editors right until the widest caption fits. Tab sheets under an optional page
 * control are filled the same way, the page control grows in RowStep steps until its fullest sheet
 * fits, and NumberTree numbers the finished tree last.
 */
#include "DbCardLayout.h"

#include "core/SysUtils.h"

#include <algorithm>

using namespace DbLayout;

// Adds a fixed advance per character: 3 for the narrow set, 4 for the slim set, 9 for the wide
// set, 7 for any other capital and 6 for anything else. For example "Ima" gives 3 + 9 + 6 = 18.
// The sets are tested before case, so a capital listed in a set takes that set's width.
int DbTextWidth(const QString& AText)
{
    // Advances of 8-point Tahoma rounded up, by the shape of the letter.
    static const QString narrow = QStringLiteral(" .,:;'!|iljI()[]-/");
    static const QString slim = QStringLiteral("frtJгзсэ");
    static const QString wide = QStringLiteral("mwжмшщъыюфMWЖМШЩЪЫЮФДЦ%");
    int width = 0;
    for (const QChar c : AText) {
        if (narrow.contains(c)) width += 3;
        else if (slim.contains(c)) width += 4;
        else if (wide.contains(c)) width += 9;
        else if (c.isUpper()) width += 7;
        else width += 6;
    }
    return width;
}

void DbMakeRoomForLabels(TDbCtrl* AContainer, int AContainerWidth)
{
    int editLeft = EditLeft;
    for (const auto& c : AContainer->Children)
        if (c->Fld) editLeft = std::max(editLeft, c->LLeft + DbTextWidth(c->Fld->Capt) + LabelGap);
    // Rounds up to the designer's 8-pixel grid. A label at 8 with 90 pixels of text and a gap of 6
    // needs 104, which stays 104, while a need of 105 becomes 112. When no caption needs more than
    // EditLeft, the editors keep their places.
    editLeft = (editLeft + 7) / 8 * 8;
    if (editLeft == EditLeft) return;
    for (const auto& c : AContainer->Children) {
        if (!c->Fld) continue;
        const int shift = editLeft - c->CLeft;
        c->CLeft = editLeft;
        // Only editors that moved right are narrowed. Each is held between 80 pixels and the room
        // left before the container's 8-pixel right margin, and check boxes keep their fixed
        // width.
        if (c->Kind != DbCtrl::CheckBox && shift > 0)
            c->CWidth = std::max(std::min(c->CWidth, AContainerWidth - editLeft - 8), 80);
    }
}

int DbEditorWidth(int AContainerWidth)
{
    // A 352-pixel card gives 248, which is capped to 240; a 200-pixel sheet gives 96.
    return std::clamp(AContainerWidth - 104, 80, 240);
}

QString DbCtrlKind(TFldType AFldType)
{
    switch (AFldType) {
    case ftPK:
    case ftInt: return DbCtrl::EditInt;
    case ftString: return DbCtrl::EditStr;
    case ftFK: return DbCtrl::EditObj;
    case ftBoolean: return DbCtrl::CheckBox;
    case ftNum182: return DbCtrl::EditNum182;
    case ftNum183: return DbCtrl::EditNum183;
    case ftNum184: return DbCtrl::EditNum184;
    case ftDate: return DbCtrl::DateEdit;
    case ftFormula: return DbCtrl::Formula;
    }
    // Reached only for a value outside the listed enumerators; the message carries its numeric
    // value.
    throw Exception(QStringLiteral("DbCtrlKind: Неизвестный тип поля \"%1\"").arg(int(AFldType)));
}

void DbPresetReadOnly(TDbCtrl& ACtrl)
{
    TFld* f = ACtrl.Fld;
    ACtrl.ROAdd = ACtrl.ROEdt = false;
    if (!f)
        return;
    if (f->AgrObjLink) {
        ACtrl.ROEdt = true;
        ACtrl.ROAdd = f->Field != QStringLiteral("DEALPAYM_SUM");
        return;
    }
    bool mainLink = false;
    // A stored reference is read-only when its link is the main link in its object's parent list.
    // Virtual references, and fields with no object or parent list, skip this test.
    if (f->FldType == ftFK && !f->Virt && f->Obj && f->Obj->ParentList)
        if (TObjLink* l = f->Obj->ParentList->GetByFld(f))
            mainLink = l->Main;
    if (f->FldType == ftPK || mainLink)
        ACtrl.ROAdd = ACtrl.ROEdt = true;
}

namespace {

std::unique_ptr<TDbCtrl> NewFieldCtrl(TFld* AFld)
{
    auto c = std::make_unique<TDbCtrl>();
    c->Fld = AFld;
    c->Kind = DbCtrlKind(AFld->FldType);
    if (c->Kind == DbCtrl::CheckBox) {
        c->CWidth = CheckWidth;
        c->CHeight = CheckHeight;
    } else if (c->Kind == DbCtrl::DateEdit) {
        c->CHeight = DateHeight;
    }
    DbPresetReadOnly(*c);
    return c;
}

int BottomOf(const TDbCtrl& ACtrl)
{
    // Controls of kinds with no preset height count as EditHeight tall.
    return ACtrl.CTop + (ACtrl.CHeight > 0 ? ACtrl.CHeight : EditHeight);
}

// Fills a container with its fields; answers the lowest bottom edge (0 when empty).
int FillContainer(TDbCtrl* AContainer, int AWidth, const QList<TFld*>& AFields)
{
    int bottom = 0;
    for (TFld* f : AFields) {
        // The first control of a container is placed by the container's width and every later one
        // relative to the control appended just before it, so the order of AFields becomes the row
        // order.
        std::unique_ptr<TDbCtrl> c = AContainer->Children.empty() ? DbFirstFieldCtrl(f, AWidth)
                                                                  : DbNextFieldCtrl(f, *AContainer->Children.back());
        bottom = std::max(bottom, BottomOf(*c));
        AContainer->Children.push_back(std::move(c));
    }
    // This runs only after every row exists, because the shift depends on the widest caption in
    // the whole container.
    DbMakeRoomForLabels(AContainer, AWidth);
    return bottom;
}

int RoundUp8(int AValue)
{
    return (AValue + 7) / 8 * 8;
}

}  // namespace

std::unique_ptr<TDbCtrl> DbFirstFieldCtrl(TFld* AFld, int AContainerWidth)
{
    auto c = NewFieldCtrl(AFld);
    c->CTop = FirstTop;
    c->CLeft = EditLeft;
    if (c->Kind != DbCtrl::CheckBox)
        c->CWidth = DbEditorWidth(AContainerWidth);
    c->LLeft = LabelLeft;
    c->LTop = FirstLabelTop;
    return c;
}

std::unique_ptr<TDbCtrl> DbNextFieldCtrl(TFld* AFld, const TDbCtrl& APrev)
{
    auto c = NewFieldCtrl(AFld);
    c->CTop = APrev.CTop + RowStep;
    c->CLeft = APrev.CLeft;
    if (c->Kind != DbCtrl::CheckBox)
        c->CWidth = APrev.Kind == DbCtrl::CheckBox ? 160 : APrev.CWidth;
    c->LLeft = APrev.LLeft;
    c->LTop = APrev.LTop + RowStep;
    return c;
}

std::unique_ptr<TDbCtrl> DbLayOutCard(int AWidth, const QList<TFld*>& AFields, const QList<TDbCardTab>& ATabs,
                                      int* AHeightAtr)
{
    auto root = std::make_unique<TDbCtrl>();
    root->Kind = DbCtrl::Root;
    int bottom = FillContainer(root.get(), AWidth, AFields);

    if (!ATabs.isEmpty()) {
        // A new page control lies at the top of the card; it is moved down
        // below the fields and made higher in the designer's 22-pixel steps.
        auto pc = std::make_unique<TDbCtrl>();
        pc->Kind = DbCtrl::PageControl;
        pc->CLeft = 8;
        // Placed one RowStep below the last root row whatever the rows' own heights; three fields
        // give 8 + 66 = 74.
        pc->CTop = FirstTop + RowStep * static_cast<int>(AFields.size());
        pc->CWidth = AWidth - 16;
        pc->CHeight = PageHeight;
        const int tabWidth = pc->CWidth - TabInset;
        int tabBottom = 0;
        for (const TDbCardTab& t : ATabs) {
            auto sheet = std::make_unique<TDbCtrl>();
            sheet->Kind = DbCtrl::TabSheet;
            sheet->Capt = t.Capt;
            tabBottom = std::max(tabBottom, FillContainer(sheet.get(), tabWidth, t.Fields));
            pc->Children.push_back(std::move(sheet));
        }
        // Grows in RowStep steps until the header, the contents and an 8-pixel margin fit. A tab
        // bottom of 140 needs 176, so 154 becomes 176.
        while (pc->CHeight < TabHeader + tabBottom + 8)
            pc->CHeight += RowStep;
        bottom = pc->CTop + pc->CHeight;
        root->Children.push_back(std::move(pc));
    }
    if (AHeightAtr)
        *AHeightAtr = std::max(RoundUp8(bottom + 8), 64);
    // Numbering comes last so that the nested-set bounds also cover the page control and sheets
    // appended after the root's fields.
    NumberTree(root.get());
    return root;
}
