/*
 * Implements the card's editor widgets and the TWinCtrl node that creates one of them for each
 * control-tree node. The constructor picks the widget by control kind and connects its change
 * signals, with the private TEvents object as context, to OnWinControlChange. That method converts
 * the editor's text or state with Value() and writes it into the bound record item, while SetValue
 * and AtrItemChange carry values the other way. TEvents also filters the editor's keys and focus
 * loss, so an invalid text is restored when the focus leaves. TTypedDateEdit collects a typed date
 * and accepts it only once complete.
 */
#include "WinCtrl.h"

#include <QDialog>  // the picker's header refers to its window type
#include <QPushButton>

#include "app/Application.h"
#include "app/FuncWin.h"
#include "app/func.h"
#include "tables/SelVal.h"

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QScopeGuard>
#include <QTabWidget>

// ---------------------------------------------------------------- widgets

TButtonEdit::TButtonEdit(QWidget* AParent) : QLineEdit(AParent)
{
    // The button is a trailing action of the line edit and stays hidden until SetButtonVisible
    // shows it.
    FButton = addAction(QIcon(), QLineEdit::TrailingPosition);
    FButton->setVisible(false);
}

bool TButtonEdit::ButtonVisible() const
{
    return FButton->isVisible();
}

void TButtonEdit::SetButtonVisible(bool AVisible)
{
    FButton->setVisible(AVisible);
}

void TButtonEdit::SetButtonIcon(const QIcon& AIcon)
{
    FButton->setIcon(AIcon);
}

TTypedDateEdit::TTypedDateEdit(QWidget* AParent) : QDateEdit(AParent) {}

void TTypedDateEdit::ShowTyped()
{
    // The typed text replaces whatever the editor shows, with the caret at its end.
    lineEdit()->setText(FTyped);
    lineEdit()->setCursorPosition(FTyped.size());
}

void TTypedDateEdit::ShowDate(const QDate& ADate)
{
    setDate(ADate);
    // The same date sets no text of its own: the typed one must go.
    lineEdit()->setText(ADate.toString(displayFormat()));
}

void TTypedDateEdit::FinishTyping()
{
    // Typing is finished from several places (a completing key, another key, focus loss,
    // ApplyPendingInput); outside typing it does nothing.
    if (!FTyping) return;
    const QString text = FTyped;
    // The typing state is cleared before any refusal is thrown, so a refused text never leaves the
    // editor in typing mode.
    FTyping = false;
    FTyped.clear();
    static const QRegularExpression dotted(QStringLiteral("^(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})$"));
    // Eight plain digits are read as two for the day, two for the month and four for the year.
    static const QRegularExpression digits(QStringLiteral("^(\\d{2})(\\d{2})(\\d{4})$"));
    QRegularExpressionMatch m = dotted.match(text);
    // The dotted form is tried first, then the eight-digit form.
    if (!m.hasMatch()) m = digits.match(text);
    const QString restored = QStringLiteral(" Осталось прежнее значение.");
    if (!m.hasMatch()) {
        // The previous date is shown again before the message is thrown, so a refused text never
        // stays in the editor.
        ShowDate(FBefore);
        throw Exception(
            Format(QStringLiteral("\"%s\" не является датой: введите её в виде дд.мм.гггг.") + restored, {text}));
    }
    const int day = m.captured(1).toInt();
    const int month = m.captured(2).toInt();
    const int year = m.captured(3).toInt();
    // The year is checked before the date's existence, so a year out of range gets its own
    // message.
    if (year < MinYear || year > MaxYear) {
        ShowDate(FBefore);
        throw Exception(Format(QStringLiteral("В дате \"%s\" год должен быть от %d до %d.") + restored,
                               {text, MinYear, MaxYear}));
    }
    // Numbers that match the pattern but form no calendar date, such as month 13 or day 31 of a
    // 30-day month, are refused here.
    if (!QDate::isValid(year, month, day)) {
        ShowDate(FBefore);
        throw Exception(Format(QStringLiteral("Даты \"%s\" не существует.") + restored, {text}));
    }
    ShowDate(QDate(year, month, day));
}

void TTypedDateEdit::keyPressEvent(QKeyEvent* AEvent)
{
    const QString text = AEvent->text();
    // Keys pressed with Ctrl, Alt or Meta are never taken as typed digits or separators.
    const bool plain = !(AEvent->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    const bool digit = plain && text.size() == 1 && text[0].isDigit();
    const bool separator = plain && text.size() == 1 && (text[0] == u'.' || text[0] == u',' || text[0] == u'/');
    // A separator only counts once a digit has started the typing.
    if (digit || (separator && FTyping)) {
        if (!FTyping) {
            FTyping = true;
            // FBefore keeps the date to show again on Escape, a full Backspace or a refusal.
            FBefore = date();
        }
        // Each separator is stored as '.', so ',' and '/' also match the dotted pattern.
        FTyped += digit ? text[0] : QChar(u'.');
        ShowTyped();
        static const QRegularExpression complete(QStringLiteral("^(\\d{1,2}\\.\\d{1,2}\\.\\d{4}|\\d{8})$"));
        // Typing ends as soon as the text is complete: for example one digit, '.', one digit, '.'
        // and four digits completes on the fourth year digit, and eight plain digits complete on
        // the eighth.
        if (complete.match(FTyped).hasMatch()) RunUserAction([this] { FinishTyping(); });
        AEvent->accept();
        return;
    }
    // A separator typed before any digit is swallowed.
    if (separator) {
        AEvent->accept();
        return;
    }
    if (FTyping) {
        switch (AEvent->key()) {
        case Qt::Key_Backspace:
            FTyped.chop(1);
            // Deleting the last typed character ends the typing and shows the previous date again.
            if (FTyped.isEmpty()) {
                FTyping = false;
                ShowDate(FBefore);
            } else {
                ShowTyped();
            }
            AEvent->accept();
            return;
        case Qt::Key_Escape:
            // Escape throws the typed text away without any message.
            FTyping = false;
            FTyped.clear();
            ShowDate(FBefore);
            AEvent->accept();
            return;
        default:
            // Any other key ends the typing first.
            RunUserAction([this] { FinishTyping(); });
            // After the typing is finished, the key goes on to the base editor and does its usual
            // work.
            break;
        }
    }
    QDateEdit::keyPressEvent(AEvent);
}

void TTypedDateEdit::focusOutEvent(QFocusEvent* AEvent)
{
    // Focus moving to another window or a pop-up, such as the calendar or a message box, leaves
    // the typing open.
    if (FTyping && AEvent->reason() != Qt::ActiveWindowFocusReason && AEvent->reason() != Qt::PopupFocusReason)
        RunUserAction([this] { FinishTyping(); });
    QDateEdit::focusOutEvent(AEvent);
}

QValidator::State TTypedDateEdit::validate(QString& AInput, int& APos) const
{
    // The text being typed is shown as it is until it is complete.
    if (FTyping) return QValidator::Intermediate;
    return QDateEdit::validate(AInput, APos);
}

TDateCheckEdit::TDateCheckEdit(QWidget* AParent)
    : QWidget(AParent), FCheckBox(new QCheckBox(this)), FDateEdit(new TTypedDateEdit(this))
{
    FDateEdit->setCalendarPopup(true);
    FDateEdit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    FDateEdit->setDate(DateTimeToQDate(::Date()));
    // The signals raise Changed only outside SetCheckedDate; FSetting stops them there, so that
    // method can raise Changed once itself.
    connect(FCheckBox, &QCheckBox::toggled, this, [this] {
        UpdateState();
        if (!FSetting) emit Changed();
    });
    connect(FDateEdit, &QDateEdit::dateChanged, this, [this] {
        if (!FSetting) emit Changed();
    });
    UpdateState();
}

bool TDateCheckEdit::Checked() const
{
    return FCheckBox->isChecked();
}

QDate TDateCheckEdit::Date() const
{
    return FDateEdit->date();
}

void TDateCheckEdit::SetCheckedDate(bool AChecked, const QDate& ADate)
{
    // The change is worked out before anything is set; while unchecked, a different date is no
    // change and is not applied, so the date part keeps its old date.
    const bool changed = AChecked != Checked() || (AChecked && ADate != Date());
    FSetting = true;
    FCheckBox->setChecked(AChecked);
    if (AChecked) FDateEdit->setDate(ADate);
    FSetting = false;
    UpdateState();
    if (changed) emit Changed();
}

void TDateCheckEdit::UpdateState()
{
    FDateEdit->setEnabled(FCheckBox->isChecked());
    // The focus goes to the date part only while it is enabled, otherwise to the check box.
    setFocusProxy(FCheckBox->isChecked() ? static_cast<QWidget*>(FDateEdit) : FCheckBox);
}

void TDateCheckEdit::resizeEvent(QResizeEvent* AEvent)
{
    QWidget::resizeEvent(AEvent);
    const int h = AEvent->size().height();
    const int box = FCheckBox->sizeHint().width();
    FCheckBox->setGeometry(2, 0, box, h);
    // The check box sits at x=2 at its hinted width and the date part starts 4 pixels after it;
    // for a width of 200 and a box of 20 the date part gets x=24 and width 176, never below 0.
    FDateEdit->setGeometry(box + 4, 0, qMax(0, AEvent->size().width() - box - 4), h);
}

TGrayCheckBox::TGrayCheckBox(QWidget* AParent) : QCheckBox(AParent)
{
    setCheckState(Qt::PartiallyChecked);
}

void TGrayCheckBox::nextCheckState()
{
    // From grayed or unchecked a click checks the box, and from checked it unchecks it, so the
    // grayed state can only be set in code.
    setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

TDateTime QDateToDateTime(const QDate& ADate)
{
    return EncodeDate(ADate.year(), ADate.month(), ADate.day());
}

QDate DateTimeToQDate(TDateTime ADate)
{
    int y = 0, m = 0, d = 0;
    // Only year, month and day pass through; any time part of the TDateTime is not carried.
    DecodeDate(ADate, y, m, d);
    return QDate(y, m, d);
}

// ---------------------------------------------------------------- TWinCtrl

// Context of the control's connections (they end with the node) and the
// key filter of its editor.
class TWinCtrl::TEvents : public QObject {
public:
    explicit TEvents(TWinCtrl* AOwner) : FOwner(AOwner) {}

    bool eventFilter(QObject* AWatched, QEvent* AEvent) override
    {
        if (AEvent->type() == QEvent::FocusOut) {
            // Leaving an editor whose text is not a value shows the item's
            // value again; a message box or a pop-up taking the focus is not
            // leaving it.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(AEvent)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && !FOwner->TextIsValue())
                RunUserAction([&] { FOwner->RestoreValue(); });
            // Focus loss is never consumed: the editor still gets the event.
            return false;
        }
        if (AEvent->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(AEvent);
        const TCtrlType type = FOwner->Ctrl->CtrlType;
        // In reference and formula editors only F2 acts, by opening the picker through
        // EditKeyDown, and the key still reaches the editor.
        if (type == ctEditObj || type == ctFormula) {
            if (key->key() == Qt::Key_F2) RunUserAction([&] { FOwner->EditKeyDown(AWatched, key->key()); });
            return false;
        }
        // String and integer editors receive their keys unchanged.
        if (type == ctEditStr || type == ctEditInt) return false;
        // Numeric editors: the typed character may be replaced.
        const QString text = key->text();
        if (text.size() != 1) return false;
        QChar ch = text[0];
        const QChar typed = ch;
        // OnKeyPress may swap the character; an unchanged character lets the key through.
        FOwner->OnKeyPress(AWatched, ch);
        if (ch == typed) return false;
        auto* edit = qobject_cast<QLineEdit*>(AWatched);
        // A swapped character is inserted by hand and the original key is consumed; a read-only
        // editor gets nothing.
        if (edit && !edit->isReadOnly()) edit->insert(QString(ch));
        return true;
    }

private:
    TWinCtrl* FOwner;
};

namespace {
QIcon EllipsisIcon()
{
    // The icon is built on first use and shared by every button editor.
    static const QIcon icon(DrawGlyph(4));
    return icon;
}

bool IsEditKind(TCtrlType AType)
{
    return AType == ctEditStr || AType == ctEditInt || AType == ctEditNum182 || AType == ctEditNum183 ||
           AType == ctEditNum184;
}

bool HasButtonKind(TCtrlType AType)
{
    return AType == ctEditObj || AType == ctFormula;
}

// Every kind other than the integer and the three numeric kinds converts as a string, ctFormula
// included.
TFldType EditFldType(TCtrlType AType)
{
    switch (AType) {
    case ctEditInt:
        return ftInt;
    case ctEditNum182:
        return ftNum182;
    case ctEditNum183:
        return ftNum183;
    case ctEditNum184:
        return ftNum184;
    default:
        return ftString;
    }
}
}  // namespace

TWinCtrl::TWinCtrl(QWidget* AOwner, QWidget* AParent, TCtrl* ACtrl)
    : Ctrl(ACtrl), Owner(AOwner), FEvents(std::make_unique<TEvents>(this))
{
    const TCtrlType type = ACtrl->CtrlType;
    // Kinds are checked as a range from ctRoot to ctFormula, so a kind outside it is refused
    // before any widget is created.
    if (type > ctFormula || type < ctRoot)
        throw Exception(Format(QStringLiteral("TWinAtr.Create: Неизвестный тип контрола %d"), {int(type)}));
    // TEvents is the context of every connection below, so the connections are cut when the node
    // frees FEvents, even though the widgets live on with their parent.
    TEvents* events = FEvents.get();

    switch (type) {
    case ctRoot:
        // The root creates no widget of its own and takes over its parent container.
        WinControl = AParent;
        break;
    case ctPageControl:
        WinControl = new QTabWidget(AParent);
        break;
    case ctTabSheet: {
        // A tab sheet must be created with a QTabWidget as parent, that is, under a page control
        // node.
        auto* pc = qobject_cast<QTabWidget*>(AParent);
        if (!pc)
            throw Exception(Format(QStringLiteral("TWinCtrl.Create: Вкладка \"%s\" должна лежать на панели вкладок"),
                                   {ACtrl->Capt}));
        auto* sheet = new QWidget(pc);
        pc->addTab(sheet, ACtrl->Capt);
        WinControl = sheet;
        FTabPageControl = pc;
        break;
    }
    case ctEditStr:
    case ctEditInt:
    case ctEditNum182:
    case ctEditNum183:
    case ctEditNum184: {
        auto* edit = new TButtonEdit(AParent);
        WinControl = edit;
        // textChanged fires for texts set in code as well; EditTextChanged updates the tint and
        // then forwards the change, and FRestoring or the item's ChangeType stop it from being
        // written back.
        QObject::connect(edit, &QLineEdit::textChanged, events,
                         [this, edit] { RunUserAction([&] { EditTextChanged(edit); }); });
        edit->installEventFilter(events);
        break;
    }
    case ctEditObj:
    case ctFormula: {
        auto* edit = new TButtonEdit(AParent);
        WinControl = edit;
        // The text of reference and formula editors comes only from SetValue, never from typing.
        edit->setReadOnly(true);
        edit->SetButtonIcon(EllipsisIcon());
        edit->SetButtonVisible(true);
        // Only a reference editor on a non-virtual field takes its field's foreign-key object;
        // otherwise SelectObj stays null unless it is assigned later.
        if (type == ctEditObj && ACtrl->Fld && !ACtrl->Fld->Virt) SelectObj = ACtrl->Fld->FKObj;
        QObject::connect(edit, &QLineEdit::textChanged, events,
                         [this, edit] { RunUserAction([&] { OnWinControlChange(edit); }); });
        // Virtual: a subclass's picker is the one the button runs.
        QObject::connect(edit->Button(), &QAction::triggered, events,
                         [this, edit] { RunUserAction([&] { RightButtonClick(edit); }); });
        edit->installEventFilter(events);
        break;
    }
    case ctDateEdit: {
        auto* date = new TDateCheckEdit(AParent);
        WinControl = date;
        QObject::connect(date, &TDateCheckEdit::Changed, events,
                         [this, date] { RunUserAction([&] { OnWinControlChange(date); }); });
        break;
    }
    case ctBoolean: {
        auto* check = new TGrayCheckBox(AParent);
        WinControl = check;
        QObject::connect(check, &QCheckBox::stateChanged, events,
                         [this, check] { RunUserAction([&] { OnWinControlChange(check); }); });
        break;
    }
    default:
        break;
    }

    // The root and tab sheets are placed by their parents; every other widget takes its stored
    // rectangle, scaled.
    if (type != ctRoot && type != ctTabSheet) {
        // Edits keep their natural height, whatever is stored.
        const int height =
            HasButtonKind(type) || IsEditKind(type) ? WinControl->sizeHint().height() : ScaleY(ACtrl->CHeight);
        WinControl->setGeometry(ScaleX(ACtrl->CLeft), ScaleY(ACtrl->CTop), ScaleX(ACtrl->CWidth), height);
        WinControl->show();
    }
    if (type != ctPageControl && type != ctTabSheet) {
        auto* label = new QLabel(ACtrl->GetCapt(), AParent);
        label->setGeometry(ScaleX(ACtrl->LLeft), ScaleY(ACtrl->LTop), ScaleX(ACtrl->LWidth), ScaleY(ACtrl->LHeight));
        label->adjustSize();  // labels size themselves to their text
        // The buddy makes the label's mnemonic focus the editor; the root's label has no editor to
        // point to.
        if (type != ctRoot) label->setBuddy(WinControl);
        label->show();
        LabelCtrl = label;
    }
}

TWinCtrl::~TWinCtrl()
{
    // The child nodes are freed first, while the widgets remain owned by their Qt parents.
    FItems.clear();
    // The item's callback is cleared so the item no longer calls into the freed node.
    if (AtrItem) AtrItem->OnChangeForWinCtrl = nullptr;
    GetValueIBSQL.reset();
}

TWinCtrl* TWinCtrl::Add(std::unique_ptr<TWinCtrl> AItem)
{
    AItem->ParentWinCtrl = this;
    FItems.push_back(std::move(AItem));
    return FItems.back().get();
}

int TWinCtrl::IndexOf(const TWinCtrl* AItem) const
{
    for (int i = 0; i < Count(); ++i)
        if (FItems[i].get() == AItem) return i;
    return -1;
}

bool TWinCtrl::Remove(TWinCtrl* AItem)
{
    const int i = IndexOf(AItem);
    if (i < 0) return false;
    // The node is moved out before the erase and destroyed when the method returns, so while its
    // destructor runs it is no longer in FItems.
    std::unique_ptr<TWinCtrl> item = std::move(FItems[i]);
    FItems.erase(FItems.begin() + i);
    return true;
}

TButtonEdit* TWinCtrl::Edit() const
{
    return qobject_cast<TButtonEdit*>(WinControl.data());
}

TDateCheckEdit* TWinCtrl::DateEdit() const
{
    // The kind is checked first, so a widget of another kind is never returned; Edit() has no such
    // check and serves every TButtonEdit kind.
    return Ctrl->CtrlType == ctDateEdit ? qobject_cast<TDateCheckEdit*>(WinControl.data()) : nullptr;
}

TGrayCheckBox* TWinCtrl::CheckBox() const
{
    return Ctrl->CtrlType == ctBoolean ? qobject_cast<TGrayCheckBox*>(WinControl.data()) : nullptr;
}

QTabWidget* TWinCtrl::PageControl() const
{
    return Ctrl->CtrlType == ctPageControl ? qobject_cast<QTabWidget*>(WinControl.data()) : nullptr;
}

// ------------------------------------------------------ virtual operations

QString TWinCtrl::GetObjText(int AId)
{
    if (!SelectObj)
        throw Exception(
            Format(QStringLiteral("TWinCtrl.GetObjText: Для поля \"%s\" не указан объект выбора"), {Ctrl->GetCapt()}));
    TFld* mainFld = SelectObj->FldList->GetMainFld(true);
    TFld* pk = SelectObj->FldList->GetPKFld();
    if (!pk)
        throw Exception(
            Format(QStringLiteral("TWinCtrl.GetObjText: У объекта \"%s\" нет ключевого поля"), {SelectObj->Capt}));
    // The lookup statement is created on first use and reused for later lookups.
    if (!GetValueIBSQL) GetValueIBSQL = NewIBSQL();
    // The id is formatted into the statement as an integer.
    GetValueIBSQL->SQL = QStringList{
        Format(QStringLiteral("select %s from %s where %s = %d"), {mainFld->Field, SelectObj->Table, pk->Field, AId})};
    TIBSQLCloser closer{*GetValueIBSQL};
    GetValueIBSQL->ExecQuery();
    // A record that is not there (deleted meanwhile) shows no text.
    return GetValueIBSQL->Eof() ? QString() : GetValueIBSQL->Fields(0).AsString();
}

QString TWinCtrl::GetTblName()
{
    return QString();
}

void TWinCtrl::BeforeSelect() {}

void TWinCtrl::RightButtonClick(QObject* Sender)
{
    const QString tblName = GetTblName();
    if (!SelectObj)
        throw Exception(Format(QStringLiteral("TWinCtrl.RightButtonClick: Для поля \"%s\" не указан объект выбора"),
                               {Ctrl->GetCapt()}));
    auto picker = std::make_unique<TSelectValue>(Owner, WinControl);
    // SelectValue points to the picker only while it is open: TReset is declared after the picker,
    // so it clears the pointer before the picker is destroyed, on a return or an exception alike.
    SelectValue = picker.get();
    struct TReset {
        TSelectValue*& P;
        ~TReset() { P = nullptr; }
    } reset{SelectValue};
    picker->Init(SelectObj, tblName, Caption());
    BeforeSelect();
    // Only a confirmed pick is assigned; SetValue then looks up its text and passes the id on.
    if (picker->Execute()) SetValue(picker->Value);
}

// ------------------------------------------------------------------ values

Variant TWinCtrl::Value() const
{
    const TCtrlType type = Ctrl->CtrlType;
    switch (type) {
    case ctEditStr:
    case ctEditInt:
    case ctEditNum182:
    case ctEditNum183:
    case ctEditNum184:
    case ctFormula:
        // Numeric texts lose their digit-group spaces before conversion; a text that does not
        // convert throws, and TextIsValue relies on that.
        return StrToVarByFldType(type == ctEditStr || type == ctFormula ? Edit()->text()
                                                                         : RemoveDigitGroupSpaces(Edit()->text()),
                                 EditFldType(type));
    case ctEditObj:
        // A reference editor's value is the stored record id, not the text it shows.
        return ObjRecId;
    case ctDateEdit: {
        TDateCheckEdit* date = DateEdit();
        if (!date->Checked()) return Variant::Null();
        return Variant(static_cast<double>(QDateToDateTime(date->Date())));
    }
    case ctBoolean: {
        const Qt::CheckState state = CheckBox()->checkState();
        // The grayed state is Null.
        if (state == Qt::PartiallyChecked) return Variant::Null();
        return Variant(state == Qt::Checked);
    }
    case ctRoot:
    case ctPageControl:
    case ctTabSheet:
        // Containers give an empty Variant, which is not the same as Null.
        return Variant();
    }
    throw Exception(Format(QStringLiteral("TWinCtrl.GetValue: Неизвестный тип контрола %d"), {int(type)}));
}

void TWinCtrl::SetValue(const Variant& AValue)
{
    const TCtrlType type = Ctrl->CtrlType;
    // Empty and Null values are treated alike.
    const bool none = AValue.IsEmptyOrNull();
    switch (type) {
    case ctEditStr:
    case ctEditInt:
    case ctEditNum182:
    case ctEditNum183:
    case ctEditNum184:
    case ctFormula:
        Edit()->setText(VarToStrByFldType(none ? Variant::Null() : AValue, EditFldType(type)));
        return;
    case ctEditObj: {
        // The text is looked up before ObjRecId is set, so a lookup that throws leaves the old id
        // in place.
        const QString text = none ? QString() : GetObjText(AValue.ToInt());
        ObjRecId = none ? Variant::Null() : AValue;
        // The same text makes no change of the editor's own: the new id must
        // still reach the record.
        if (Edit()->text() == text) OnWinControlChange(Edit());
        Edit()->setText(text);
        return;
    }
    case ctDateEdit:
        if (none)
            DateEdit()->SetCheckedDate(false, DateEdit()->Date());
        else
            DateEdit()->SetCheckedDate(true, DateTimeToQDate(AValue.ToDate()));
        return;
    case ctBoolean:
        if (none)
            CheckBox()->setCheckState(Qt::PartiallyChecked);
        else
            CheckBox()->setCheckState(AValue.ToBool() ? Qt::Checked : Qt::Unchecked);
        return;
    case ctRoot:
    case ctPageControl:
    case ctTabSheet:
        return;
    }
    throw Exception(Format(QStringLiteral("TWinCtrl.SetValue: Неизвестный тип контрола %d"), {int(type)}));
}

QString TWinCtrl::Caption() const
{
    if (Ctrl->CtrlType == ctTabSheet) {
        QTabWidget* pc = FTabPageControl;
        // The tab text is read at the sheet's current index in its page control; without a page
        // control, the stored caption is used.
        return pc ? pc->tabText(pc->indexOf(WinControl)) : Ctrl->Capt;
    }
    // Without a label the caption is empty.
    return LabelCtrl ? LabelCtrl->text() : QString();
}

void TWinCtrl::SetCaption(const QString& AValue)
{
    if (Ctrl->CtrlType == ctTabSheet) {
        if (QTabWidget* pc = FTabPageControl) pc->setTabText(pc->indexOf(WinControl), AValue);
        return;
    }
    if (LabelCtrl) {
        LabelCtrl->setText(AValue);
        LabelCtrl->adjustSize();
    }
}

bool TWinCtrl::ShowButton() const
{
    TButtonEdit* edit = Edit();
    return edit && edit->ButtonVisible();
}

void TWinCtrl::SetShowButton(bool AValue)
{
    if (TButtonEdit* edit = Edit()) edit->SetButtonVisible(AValue);
}

void TWinCtrl::SetEditorColor(QWidget* AWidget, bool AButtonFace)
{
    QPalette pal = AWidget->palette();
    const QPalette standard = QApplication::palette(AWidget);
    // The colour is always taken from the standard palette (button face when read-only, normal
    // base otherwise), so the invalid-text tint is removed too.
    pal.setColor(QPalette::Base, AButtonFace ? standard.color(QPalette::Button) : standard.color(QPalette::Base));
    AWidget->setPalette(pal);
}

void TWinCtrl::SetReadOnly(bool AValue)
{
    const TCtrlType type = Ctrl->CtrlType;
    switch (type) {
    case ctEditStr:
    case ctEditInt:
    case ctEditNum182:
    case ctEditNum183:
    case ctEditNum184:
        Edit()->setReadOnly(AValue);
        SetEditorColor(Edit(), AValue);
        break;
    case ctEditObj:
    case ctFormula:
        SetEditorColor(Edit(), AValue);
        Edit()->SetButtonVisible(!AValue);  // typing stays impossible either way
        break;
    case ctDateEdit:
        DateEdit()->setEnabled(!AValue);
        // The colour goes to the inner date editor, not to the check box.
        SetEditorColor(DateEdit()->DateEdit(), AValue);
        break;
    case ctBoolean:
        CheckBox()->setEnabled(!AValue);
        SetEditorColor(CheckBox(), AValue);
        break;
    case ctPageControl:
    case ctTabSheet:
        break;
    default:
        throw Exception(Format(QStringLiteral("TWinCtrl.SetReadOnly: Неизвестный тип контрола %d"), {int(type)}));
    }
    // FReadOnly is stored only after the switch, so a kind that throws leaves it unchanged.
    FReadOnly = AValue;
}

// ------------------------------------------------------------ notification

void TWinCtrl::OnWinControlChange(QObject* Sender)
{
    // A control without record item (its field belongs to another object)
    // has nowhere to put the change.
    if (!AtrItem || FRestoring) return;
    // The item's ChangeType marks this write while it runs; any other state means the item is
    // already changing, and the value is not written back.
    if (AtrItem->ChangeType != ctNone) return;
    AtrItem->ChangeType = ctWinCtrl;
    try {
        AtrItem->SetValue(Value());
    } catch (...) {
        // A failed conversion or assignment resets ChangeType before rethrowing, so the item can
        // take later changes.
        AtrItem->ChangeType = ctNone;
        throw;
    }
    AtrItem->ChangeType = ctNone;
    // OnChange runs only after a successful assignment.
    if (OnChange) OnChange(this);
}

void TWinCtrl::EditTextChanged(QObject* Sender)
{
    // The tint is set first, so it shows even when the conversion in OnWinControlChange throws.
    ShowTextState();
    OnWinControlChange(Sender);
}

void TWinCtrl::ApplyPendingInput()
{
    // Only date editors can have unfinished input.
    if (TDateCheckEdit* date = DateEdit()) date->DateEdit()->FinishTyping();
}

bool TWinCtrl::TextIsValue() const
{
    // Only typed editors can hold a text that is not a value; reference, date and boolean editors
    // always count as valid.
    if (!IsEditKind(Ctrl->CtrlType) || !Edit()) return true;
    try {
        Value();
        return true;
    } catch (const Exception&) {
        return false;
    }
}

void TWinCtrl::ShowTextState()
{
    TButtonEdit* edit = Edit();
    if (!edit) return;
    if (TextIsValue()) {
        SetEditorColor(edit, FReadOnly);
        edit->setToolTip(QString());
        return;
    }
    // An invalid text gets the invalid tint and a tooltip naming the text and the field.
    QPalette pal = edit->palette();
    pal.setColor(QPalette::Base, kInvalidTextColor);
    edit->setPalette(pal);
    edit->setToolTip(Format(QStringLiteral("\"%s\" не является значением поля \"%s\". Исправьте текст; при выходе "
                                           "из поля будет восстановлено прежнее значение."),
                            {edit->text(), Ctrl->GetCapt()}));
}

void TWinCtrl::RestoreValue()
{
    // FRestoring stops OnWinControlChange from writing the restored text back; the scope guard
    // clears it even when SetValue throws.
    FRestoring = true;
    auto reset = qScopeGuard([this] { FRestoring = false; });
    // Without an item the editor shows no value.
    SetValue(AtrItem ? AtrItem->Value() : Variant::Null());
    ShowTextState();
}

void TWinCtrl::AtrItemChange(TAtrItem* AAtrItem)
{
    // Setting the value fires the editor's change signals; OnWinControlChange writes back only
    // while the item's ChangeType is ctNone.
    SetValue(AAtrItem->Value());
}

void TWinCtrl::OnKeyPress(QObject* Sender, QChar& Key)
{
    // The field's type decides, not the control's kind; a control without a field keeps every
    // character.
    if (!Ctrl->Fld) return;
    const TFldType type = Ctrl->Fld->FldType;
    if (type != ftNum182 && type != ftNum183 && type != ftNum184) return;
    // For example, with a decimal separator of ',' a typed '.' becomes ','.
    if (Key == u'.' || Key == u',') Key = DecimalSeparator();
}

void TWinCtrl::EditKeyDown(QObject* Sender, int AKey)
{
    // F2 is ignored while read-only; the picker is then run with no sender.
    if (AKey == Qt::Key_F2 && !FReadOnly) RightButtonClick(nullptr);
}

void TWinCtrl::ActivateTabs()
{
    TWinCtrl* node = this;
    // A node that is not a tab sheet starts from its parent, which may be one.
    if (node->Ctrl->CtrlType != ctTabSheet) node = node->ParentWinCtrl;
    while (node && node->Ctrl->CtrlType == ctTabSheet) {
        TWinCtrl* pc = node->ParentWinCtrl;
        if (node->FTabPageControl && node->WinControl) node->FTabPageControl->setCurrentWidget(node->WinControl);
        // From a tab sheet the climb passes over its page control to the page control's parent, so
        // nested tabs are made current from the inside out, stopping at the first ancestor that is
        // not a tab sheet.
        node = pc ? pc->ParentWinCtrl : nullptr;
    }
}

void TWinCtrl::SetFocus()
{
    ActivateTabs();
    // The tabs are activated first so the widget is visible when it takes the focus.
    if (WinControl) WinControl->setFocus(Qt::OtherFocusReason);
}
