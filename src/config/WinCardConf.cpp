/*
 * Builds the card designer: a tree of the previewed card's controls, a panel of step buttons and
 * read-only check boxes under it, and a live TWinCard preview beside them. SetCardId loads the
 * preview and fills the tree, and each node holds a pointer to the preview's editor node for its
 * control. Selecting a node sets FocusedData, and the panel, the pop-up menu and every editing
 * handler act on it. Moves and resizes change the preview widgets directly, in screen pixels.
 * DoSave reads those widgets back, unscaled, into a new control tree, points the editor nodes at
 * it, and writes it only if the stored card still matches the state read when it was shown.
 */
#include "WinCardConf.h"

#include "app/Application.h"
#include "app/FuncWin.h"
#include "app/func.h"
#include "core/SysUtils.h"

#include <QInputDialog>
#include <QSignalBlocker>
#include <QTreeWidgetItemIterator>
#include <QLabel>
#include <QSplitter>
#include <QVBoxLayout>

namespace {
constexpr int kStepX = 8;   // horizontal step of the position panel
constexpr int kStepY = 22;  // vertical step for controls (one row)
// Step for the card's own width and height, used instead of kStepX and kStepY when the root is
// focused.
constexpr int kStepCard = 8;
constexpr int kTabFrame = 8;  // a page control is this much wider than its tabs

// A foreign key that is the main link of the object it refers to.
bool IsMainLinkFld(const TFld* AFld)
{
    // Scans the ParentList of the field's Obj for the link whose ChildFld is this field and
    // returns that link's Main flag; a field that is not a foreign key, or that no link names,
    // gives false.
    if (!AFld || AFld->FldType != ftFK || !AFld->Obj || !AFld->Obj->ParentList) return false;
    for (int i = 0; i < AFld->Obj->ParentList->Count(); ++i)
        if (TObjLink* link = AFld->Obj->ParentList->Items(i); link->ChildFld == AFld) return link->Main;
    return false;
}

// Fields whose read-only flags the card does not leave to the designer.
bool FixedReadOnly(const TFld* AFld)
{
    // AddField sets both read-only flags on these fields, and UpdateParams disables their check
    // boxes so the flags stay set.
    return AFld && (AFld->AgrObjLink || AFld->FldType == ftPK || IsMainLinkFld(AFld));
}

bool CanResizeWidth(TCtrlType AType)
{
    // Booleans keep the fixed 16-pixel width AddField gives them; tab sheets and any other type
    // cannot be widened.
    return AType == ctRoot || AType == ctPageControl || (IsFieldCtrlType(AType) && AType != ctBoolean);
}
}  // namespace

TWinCardConf::TWinCardConf(QWidget* AOwner, QWidget* AParent) : Owner(AOwner), Parent(AParent)
{
    // The save panel goes on AParent when one is given, otherwise on AOwner, and its Save button
    // calls DoSave.
    Panel = CreateSavePanel(AParent ? AParent : AOwner, WinToolBar, [this] { DoSave(); });

    auto* split = new QSplitter(Qt::Horizontal, Panel);
    split->setChildrenCollapsible(false);
    Panel->layout()->addWidget(split);
    LeftPanel = new QWidget(split);
    ClientPanel = new QWidget(split);
    split->addWidget(LeftPanel);
    split->addWidget(ClientPanel);
    // Only the preview side grows when the window widens; the left column keeps its width.
    split->setStretchFactor(1, 1);

    auto* leftBox = new QVBoxLayout(LeftPanel);
    leftBox->setContentsMargins(0, 0, 0, 0);
    auto* leftSplit = new QSplitter(Qt::Vertical, LeftPanel);
    leftSplit->setChildrenCollapsible(false);
    leftBox->addWidget(leftSplit);
    vt = new QTreeWidget(leftSplit);
    vt->setHeaderHidden(true);
    vt->setColumnCount(1);
    vt->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu is a child of the tree, so Qt deletes it with the tree; CreatePM refills it at each
    // right click.
    PM = new QMenu(vt);
    ParamParel = new QWidget(leftSplit);
    // The panel's controls sit at fixed places: a slightly smaller font
    // keeps each caption clear of the buttons beside it.
    QFont small = ParamParel->font();
    // For example, a 10-point font becomes 8.5 points.
    small.setPointSizeF(small.pointSizeF() * 0.85);
    ParamParel->setFont(small);
    ParamParel->setMinimumHeight(210);
    leftSplit->addWidget(vt);
    leftSplit->addWidget(ParamParel);
    leftSplit->setSizes({200, 210});

    // Every change of the current node, including one made in code by setCurrentItem, refreshes
    // FocusedData and the panel.
    QObject::connect(vt, &QTreeWidget::currentItemChanged, vt, [this] { RunUserAction([this] { FocusChanged(); }); });
    QObject::connect(vt, &QWidget::customContextMenuRequested, vt, [this](const QPoint& APos) {
        // A right click selects the node under the mouse first.
        if (QTreeWidgetItem* node = vt->itemAt(APos)) vt->setCurrentItem(node);
        // The menu pops up only if CreatePM ran to its end and added at least one item; with no
        // focused node it stays empty.
        bool built = false;
        RunUserAction([&] {
            CreatePM();
            built = true;
        });
        if (built && !PM->isEmpty()) PM->popup(vt->viewport()->mapToGlobal(APos));
    });

    // ParamParel has no layout, so every panel control is placed at fixed coordinates.
    auto label = [this](int ALeft, int ATop, const QString& AText) {
        auto* l = new QLabel(AText, ParamParel);
        l->move(ALeft, ATop);
    };
    label(15, 5, QStringLiteral("Координаты"));
    // The move buttons form a cross (left and right at y 48, up at 24, down at 72), and the size
    // buttons repeat the cross 96 pixels further right.
    btLeft = NewButton(0, 9, 48);
    btRigth = NewButton(1, 57, 48);
    btTop = NewButton(2, 33, 24);
    btBottom = NewButton(3, 33, 72);
    label(121, 5, QStringLiteral("Размеры"));
    btWidthDown = NewButton(0, 105, 48);
    btWidthUp = NewButton(1, 153, 48);
    btHeightDown = NewButton(2, 129, 24);
    btHeightUp = NewButton(3, 129, 72);
    label(9, 125, QStringLiteral("Позиция подписи"));
    // The caption buttons reuse the left and right arrow glyphs, 0 and 1.
    btCaptDown = NewButton(0, 105, 120);
    btCaptUp = NewButton(1, 132, 120);
    auto check = [this](int ATop, const QString& AText) {
        auto* cb = new QCheckBox(AText, ParamParel);
        // The texts are long: a box never cuts its own.
        cb->setGeometry(8, ATop, qMax(184, cb->sizeHint().width()), cb->sizeHint().height());
        QObject::connect(cb, &QCheckBox::clicked, cb, [this, cb] { RunUserAction([&] { ROClick(cb); }); });
        return cb;
    };
    cbROAdd = check(160, QStringLiteral("Только чтение при добавлении"));
    cbROEdt = check(183, QStringLiteral("Только чтение при изменении"));
    // UpdateOverlapWarning sets its text and places it below the check boxes at y 208.
    lbWarning = new QLabel(ParamParel);
    lbWarning->setWordWrap(true);
    lbWarning->setStyleSheet(QStringLiteral("color: #b00000"));
    lbWarning->hide();
    // Leaves room for about four lines of warning text below the 210 pixels of fixed controls.
    ParamParel->setMinimumHeight(210 + 4 * lbWarning->fontMetrics().height());
    // The left column is at least 200 pixels, and wide enough for the wider check box plus an
    // 8-pixel margin; for example, a box ending at x 250 gives 258.
    const int leftWidth = qMax(200, qMax(cbROAdd->geometry().right(), cbROEdt->geometry().right()) + 8);
    LeftPanel->setMinimumWidth(leftWidth);
    split->setSizes({leftWidth, 600});

    Panel->show();
    // With FCardId still Null, Save starts disabled, and with nothing focused every panel control
    // starts disabled.
    UpdateSaveBtn();
    UpdateParams();
}

TWinCardConf::~TWinCardConf()
{
    // FocusedData is cleared and the tree is emptied with its signals blocked, so no selection
    // handler reaches an editor node while the preview card is destroyed after them.
    FocusedData = nullptr;
    WinToolBar.reset();
    if (vt) {
        QSignalBlocker block(vt);
        vt->clear();
    }
    ConfWinCard.reset();
    // If Qt has already deleted the panel, data() is null and the delete does nothing; otherwise
    // the widgets built on it go with it.
    delete Panel.data();
}

QToolButton* TWinCardConf::NewButton(int AImage, int ALeft, int ATop)
{
    auto* bt = new QToolButton(ParamParel);
    bt->setGeometry(ALeft, ATop, 26, 26);
    bt->setIcon(QIcon(DrawGlyph(AImage)));
    bt->setIconSize(QSize(16, 16));
    QObject::connect(bt, &QToolButton::clicked, bt, [this, bt] { RunUserAction([&] { AdjustClick(bt); }); });
    return bt;
}

TWinCtrl* TWinCardConf::NodeData(const QTreeWidgetItem* ANode)
{
    // The node keeps its editor node's address as a quintptr under Qt::UserRole; a null node gives
    // null.
    return ANode ? reinterpret_cast<TWinCtrl*>(ANode->data(0, Qt::UserRole).value<quintptr>()) : nullptr;
}

QTreeWidgetItem* TWinCardConf::NodeOf(const TWinCtrl* AWinCtrl) const
{
    // Depth-first linear search over every node; gives null when no node holds AWinCtrl.
    for (QTreeWidgetItemIterator it(vt); *it; ++it)
        if (NodeData(*it) == AWinCtrl) return *it;
    return nullptr;
}

// ------------------------------------------------------------ showing a card

void TWinCardConf::SetCardId(const Variant& Value)
{
    // The old tree and FocusedData go before the old preview, so no node and no panel update
    // points into a destroyed card.
    FCardId = Value;
    {
        QSignalBlocker block(vt);
        vt->clear();
    }
    FocusedData = nullptr;
    UpdateParams();
    ConfWinCard.reset();
    if (!Value.IsNull()) {
        // If loading the card or building the tree throws, the designer falls back to its empty
        // state with FCardId Null, and the exception goes on to the caller.
        try {
            ConfWinCard = std::make_unique<TWinCard>(Owner, nullptr, ClientPanel);
            ConfWinCard->InitById(Value.ToInt());
            ConfWinCard->SetActiveForm(true);
            // The tree mirrors the card's control tree from RootCtrl down, with one node for each
            // control.
            AddNode(nullptr, ConfWinCard->Card->RootCtrl.get());
            // This unlocked read is the base that DoSave compares the locked stored state with
            // before it writes.
            FReadState = StoredState(false);
            // The preview's detail area is disabled; only the attribute area is designed here.
            if (ConfWinCard->WinDetBook) ConfWinCard->WinDetBook->SetEnabled(false);
        } catch (...) {
            // A card that cannot be shown is not shown at all.
            {
                QSignalBlocker block(vt);
                vt->clear();
            }
            ConfWinCard.reset();
            FCardId = Variant::Null();
            UpdateSaveBtn();
            throw;
        }
    }
    UpdateSaveBtn();
    UpdateParams();
}

QTreeWidgetItem* TWinCardConf::AddNode(QTreeWidgetItem* AParentNode, TCtrl* ACtrl)
{
    // The control's editor node in the preview's attribute area is stored in the tree node, and
    // vtGetText reads it, so it must exist for every control.
    TWinCtrl* data = ConfWinCard->WinAtr->GetWinCtrlByCtrl(ACtrl);
    auto* node = AParentNode ? new QTreeWidgetItem(AParentNode) : new QTreeWidgetItem(vt);
    node->setData(0, Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(data)));
    node->setText(0, vtGetText(data));
    node->setToolTip(0, node->text(0));
    // The recursion gives child nodes in the order of the control's children, and each level is
    // expanded.
    for (const auto& child : *ACtrl) AddNode(node, child.get());
    node->setExpanded(true);
    return node;
}

QString TWinCardConf::vtGetText(const TWinCtrl* AWinCtrl) const
{
    const TCtrlType type = AWinCtrl->Ctrl->CtrlType;
    // Containers get fixed names, and tab sheets and fields show their editor's caption; any other
    // type throws with its numeric code.
    if (type == ctRoot) return QStringLiteral("Структура");
    if (type == ctPageControl) return QStringLiteral("Вкладки");
    if (type == ctTabSheet || IsFieldCtrlType(type)) return AWinCtrl->Caption();
    throw Exception(
        Format(QStringLiteral("TWinCardConf.vtGetText: Неизвестный тип контрола (код: %d)"), {int(type)}));
}

// ------------------------------------------------------ focus and the panel

void TWinCardConf::FocusChanged()
{
    // Null when the tree has no current node, for example right after it is cleared.
    FocusedData = NodeData(vt->currentItem());
    UpdateParams();
}

void TWinCardConf::UpdateParams()
{
    // With nothing focused, type falls back to ctRoot, but every flag below also needs focus, so
    // all panel controls are disabled.
    const bool focused = FocusedData != nullptr;
    const TCtrlType type = focused ? FocusedData->Ctrl->CtrlType : ctRoot;
    const bool field = focused && IsFieldCtrlType(type);
    // Moving applies to page controls and fields, height to the root and page controls, and
    // caption steps to fields only; a focused tab sheet enables no button at all.
    const bool moves = focused && (type == ctPageControl || field);
    for (QToolButton* bt : {btLeft.data(), btRigth.data(), btTop.data(), btBottom.data()}) bt->setEnabled(moves);
    const bool widths = focused && CanResizeWidth(type);
    btWidthUp->setEnabled(widths);
    btWidthDown->setEnabled(widths);
    const bool heights = focused && (type == ctRoot || type == ctPageControl);
    btHeightUp->setEnabled(heights);
    btHeightDown->setEnabled(heights);
    btCaptDown->setEnabled(field);
    btCaptUp->setEnabled(field);
    const bool flags = field && !FixedReadOnly(FocusedData->Ctrl->Fld);
    cbROAdd->setEnabled(flags);
    cbROEdt->setEnabled(flags);
    // The check marks are refreshed even while the boxes are disabled, so a field with fixed flags
    // shows them as set.
    cbROAdd->setChecked(focused && FocusedData->Ctrl->ROAdd);
    cbROEdt->setChecked(focused && FocusedData->Ctrl->ROEdt);
    UpdateOverlapWarning();
}

void TWinCardConf::UpdateOverlapWarning()
{
    QStringList overlapping;
    for (QTreeWidgetItemIterator it(vt); *it; ++it) {
        TWinCtrl* data = NodeData(*it);
        // Only field editors with both a label and an editor widget are checked, and a hidden
        // label never counts.
        if (!data || !IsFieldCtrlType(data->Ctrl->CtrlType) || !data->LabelCtrl || !data->WinControl) continue;
        QWidget* label = data->LabelCtrl;
        QWidget* editor = data->WinControl;
        if (!label->isHidden() && label->geometry().intersects(editor->geometry()))
            overlapping << QStringLiteral("«%1»").arg(data->Ctrl->GetCapt());
    }
    if (overlapping.isEmpty()) {
        lbWarning->hide();
        return;
    }
    // One name gets the singular text; several are joined with commas under the plural text.
    lbWarning->setText((overlapping.size() == 1 ? QStringLiteral("Подпись %1 заходит на своё поле")
                                                : QStringLiteral("Подписи %1 заходят на свои поля"))
                           .arg(overlapping.join(QStringLiteral(", "))) +
                       QStringLiteral(": сдвиньте поле вправо или подпись влево."));
    // The warning spans the panel less 8 pixels on each side, at least 184 pixels, and its height
    // follows the wrapped text.
    const int width = qMax(184, ParamParel->width() - 16);
    lbWarning->setGeometry(8, 208, width, lbWarning->heightForWidth(width));
    lbWarning->show();
}

void TWinCardConf::UpdateSaveBtn()
{
    // Save is enabled exactly when a card id is set; if there is no Save button, nothing happens.
    if (TWinToolBtn* btn = SaveBtn()) btn->SetEnabled(!FCardId.IsNull());
}

// ------------------------------------------------------------ pop-up menu

void TWinCardConf::CreatePM()
{
    // The menu is rebuilt from scratch at each opening, from the node focused at that moment.
    PM->clear();
    // The submenus of the last opening go with it.
    for (QMenu* sub : PM->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) delete sub;
    if (!FocusedData) return;
    const TCtrlType type = FocusedData->Ctrl->CtrlType;
    // item binds a caption to a member handler, which runs through RunUserAction when it is
    // chosen.
    auto item = [this](const QString& ACapt, void (TWinCardConf::*AProc)()) {
        QObject::connect(PM->addAction(ACapt), &QAction::triggered, PM,
                         [this, AProc] { RunUserAction([&] { (this->*AProc)(); }); });
    };
    // Lists the fields of the card's object for which GetWinCtrlByFld finds no editor, so a field
    // placed once is not offered again.
    auto fields = [this] {
        auto* sub = new QMenu(QStringLiteral("Добавить поле"), PM);
        PM->addMenu(sub);
        TObj* obj = ConfWinCard->Card->Obj;
        for (int i = 0; i < obj->FldList->Count(); ++i) {
            TFld* fld = obj->FldList->Items(i);
            if (ConfWinCard->WinAtr->GetWinCtrlByFld(fld)) continue;
            QObject::connect(sub->addAction(fld->Capt), &QAction::triggered, PM,
                             [this, fld] { RunUserAction([&] { AddField(fld); }); });
        }
    };
    // The root offers fields and page controls; a page control offers only tabs; a tab adds rename
    // and nested page controls; a field offers more fields placed after it. Every node but the
    // root can be deleted.
    if (type == ctRoot) {
        fields();
        item(QStringLiteral("Добавить панель вкладок"), &TWinCardConf::AddPageControl);
    } else if (type == ctPageControl) {
        item(QStringLiteral("Добавить вкладку..."), &TWinCardConf::AddTabSheet);
        item(QStringLiteral("Удалить панель вкладок"), &TWinCardConf::DeleteFocused);
    } else if (type == ctTabSheet) {
        fields();
        item(QStringLiteral("Добавить панель вкладок"), &TWinCardConf::AddPageControl);
        item(QStringLiteral("Переименовать вкладку..."), &TWinCardConf::RenameTabSheet);
        item(QStringLiteral("Удалить вкладку"), &TWinCardConf::DeleteFocused);
    } else if (IsFieldCtrlType(type)) {
        fields();
        item(QStringLiteral("Удалить поле"), &TWinCardConf::DeleteFocused);
    } else {
        throw Exception(Format(QStringLiteral("TWinCardConf.CreatePM: Неизвестный тип контрола \"%d\""), {int(type)}));
    }
}

// ---------------------------------------------------- adding and removing

int TWinCardConf::FocusedWidth() const
{
    // A tab is as wide as its page control less the page control's frame.
    // The page itself is no measure: Qt lays out a tab only when it is first
    // shown, so a tab that has not been shown yet still has its initial size.
    if (FocusedData->Ctrl->CtrlType == ctTabSheet && FocusedData->ParentWinCtrl &&
        FocusedData->ParentWinCtrl->WinControl)
        return UnscaleX(FocusedData->ParentWinCtrl->WinControl->width()) - kTabFrame;
    // Any other node measures its own widget, and a node without one gives 0.
    return FocusedData->WinControl ? UnscaleX(FocusedData->WinControl->width()) : 0;
}

void TWinCardConf::PlaceNew(std::unique_ptr<TCtrl> ACtrl, TWinCtrl* AParent, QTreeWidgetItem* AParentNode)
{
    // The control joins the model tree first; if building its preview widgets throws, any partial
    // editor node and the model node are removed again before the exception goes on, so the model
    // and the preview stay in step.
    TCtrl* ctrl = AParent->Ctrl->Add(std::move(ACtrl));
    try {
        ConfWinCard->WinAtr->CreateControls(AParent, ctrl);
    } catch (...) {
        if (TWinCtrl* made = ConfWinCard->WinAtr->GetWinCtrlByCtrl(ctrl)) ConfWinCard->WinAtr->DeleteWinCtrl(made);
        AParent->Ctrl->Remove(ctrl);
        throw;
    }
    // The tree node is added only once the widgets exist, and making it current refreshes
    // FocusedData and the panel.
    QTreeWidgetItem* node = AddNode(AParentNode, ctrl);
    vt->setCurrentItem(node);
    vt->scrollToItem(node);
}

void TWinCardConf::AddField(TFld* AFld)
{
    if (!FocusedData || !ConfWinCard) return;
    auto ctrl = std::make_unique<TCtrl>();
    // The editor kind follows the field type, and a primary key is edited as an integer; an
    // unknown type throws before anything changes.
    switch (AFld->FldType) {
    case ftPK:
    case ftInt: ctrl->CtrlType = ctEditInt; break;
    case ftString: ctrl->CtrlType = ctEditStr; break;
    case ftFK: ctrl->CtrlType = ctEditObj; break;
    case ftBoolean:
        ctrl->CtrlType = ctBoolean;
        // Check boxes and date editors get their fixed sizes here; the other kinds get no height
        // at all.
        ctrl->CWidth = 16;
        ctrl->CHeight = 17;
        break;
    case ftNum182: ctrl->CtrlType = ctEditNum182; break;
    case ftNum183: ctrl->CtrlType = ctEditNum183; break;
    case ftNum184: ctrl->CtrlType = ctEditNum184; break;
    case ftDate:
        ctrl->CtrlType = ctDateEdit;
        ctrl->CHeight = 21;
        break;
    case ftFormula: ctrl->CtrlType = ctFormula; break;
    default:
        throw Exception(Format(QStringLiteral("TWinCardConf.AddField: Неизвестный тип поля \"%d\""), {int(AFld->FldType)}));
    }
    ctrl->Fld = AFld;
    // Summed fields are read-only on edit and also on add, except DEALPAYM_SUM; the other fixed
    // fields get both flags.
    if (AFld->AgrObjLink) {
        // The payment card takes the amount of a new payment from this field.
        ctrl->ROEdt = true;
        ctrl->ROAdd = AFld->Field != QStringLiteral("DEALPAYM_SUM");
    } else if (FixedReadOnly(AFld)) {
        ctrl->ROAdd = true;
        ctrl->ROEdt = true;
    }
    const bool check = ctrl->CtrlType == ctBoolean;
    const TCtrlType focused = FocusedData->Ctrl->CtrlType;
    QTreeWidgetItem* focusedNode = vt->currentItem();
    // In a container the label goes at (8, 10) and the editor at (96, 8); the width is the
    // container's less 104, kept between 80 and 240. For example, a 400-wide tab gives 296, cut to
    // 240, and a 150-wide tab gives 80.
    if (focused == ctRoot || focused == ctTabSheet) {
        ctrl->CTop = 8;
        ctrl->CLeft = 96;
        if (!check) ctrl->CWidth = qBound(80, FocusedWidth() - 104, 240);
        ctrl->LLeft = 8;
        ctrl->LTop = 10;
        PlaceNew(std::move(ctrl), FocusedData, focusedNode);
    } else if (IsFieldCtrlType(focused)) {
        const QRect editor = FocusedData->WinControl->geometry();
        ctrl->CTop = UnscaleY(editor.top()) + kStepY;
        ctrl->CLeft = UnscaleX(editor.left());
        if (!check) ctrl->CWidth = focused == ctBoolean ? 160 : UnscaleX(editor.width());
        const QPoint label = FocusedData->LabelCtrl ? FocusedData->LabelCtrl->pos() : QPoint();
        ctrl->LLeft = UnscaleX(label.x());
        ctrl->LTop = UnscaleY(label.y()) + kStepY;
        PlaceNew(std::move(ctrl), FocusedData->ParentWinCtrl, focusedNode->parent());
    }
}

void TWinCardConf::AddPageControl()
{
    if (!FocusedData || !ConfWinCard) return;
    auto ctrl = std::make_unique<TCtrl>();
    ctrl->CtrlType = ctPageControl;
    ctrl->CLeft = 8;
    ctrl->CTop = 8;
    // The panel fills the container less 8-pixel margins on both sides; for example, a 400-wide
    // card gives 384.
    ctrl->CWidth = FocusedWidth() - 16;
    ctrl->CHeight = 154;
    PlaceNew(std::move(ctrl), FocusedData, vt->currentItem());
}

void TWinCardConf::AddTabSheet()
{
    if (!FocusedData || !ConfWinCard) return;
    bool ok = false;
    // Cancelling the dialog adds nothing, but an empty name is accepted.
    const QString capt = QInputDialog::getText(vt, QStringLiteral("Новая вкладка"), QStringLiteral("Название"),
                                               QLineEdit::Normal, QString(), &ok);
    if (!ok) return;
    auto ctrl = std::make_unique<TCtrl>();
    ctrl->CtrlType = ctTabSheet;
    ctrl->Capt = capt;
    PlaceNew(std::move(ctrl), FocusedData, vt->currentItem());
}

void TWinCardConf::RenameTabSheet()
{
    if (!FocusedData) return;
    bool ok = false;
    const QString capt = QInputDialog::getText(vt, QStringLiteral("Переименование вкладки"), QStringLiteral("Название"),
                                               QLineEdit::Normal, FocusedData->Caption(), &ok);
    if (!ok) return;
    // The editor node renames the tab, and the tree text is then read back from it.
    FocusedData->SetCaption(capt);
    if (QTreeWidgetItem* node = vt->currentItem()) node->setText(0, vtGetText(FocusedData));
}

void TWinCardConf::DeleteFocused()
{
    QTreeWidgetItem* node = vt->currentItem();
    TWinCtrl* data = NodeData(node);
    // The root has no ParentWinCtrl, so it can never be deleted.
    if (!data || !data->ParentWinCtrl || !ConfWinCard) return;
    // The tree forgets the node (and focuses another) before its editors go.
    FocusedData = nullptr;
    delete node;
    // Called directly so that FocusedData and the panel follow whichever node is current once the
    // deleted one is gone.
    FocusChanged();
    // The editor node goes last, once no tree node and no FocusedData points at it.
    ConfWinCard->WinAtr->DeleteWinCtrl(data);
}

// ------------------------------------------------------ position and flags

void TWinCardConf::AdjustClick(QObject* Sender)
{
    if (!FocusedData || !ConfWinCard) return;
    const TCtrlType type = FocusedData->Ctrl->CtrlType;
    const bool field = IsFieldCtrlType(type);
    QWidget* editor = FocusedData->WinControl;
    QWidget* label = FocusedData->LabelCtrl;
    // Steps are in stored pixels; the preview shows every position and size
    // scaled from a stored one.
    auto stepX = [](int AScreen, int ADelta) { return ScaleX(UnscaleX(AScreen) + ADelta); };
    auto stepY = [](int AScreen, int ADelta) { return ScaleY(UnscaleY(AScreen) + ADelta); };
    auto move = [&](int ADx, int ADy) {
        // Only page controls and fields move, and a field's label moves with its editor so the
        // pair keeps its layout.
        if (type != ctPageControl && !field) return;
        editor->move(stepX(editor->x(), ADx), stepY(editor->y(), ADy));
        if (field && label) label->move(stepX(label->x(), ADx), stepY(label->y(), ADy));
    };
    auto width = [&](int ADelta) {
        // The root's width is the card's own width, changed in kStepCard steps; other types that
        // can be widened change their editor in kStepX steps.
        if (type == ctRoot)
            ConfWinCard->SetWidth(stepX(ConfWinCard->Width(), ADelta));
        else if (CanResizeWidth(type))
            editor->resize(stepX(editor->width(), ADelta), editor->height());
    };
    auto height = [&](int ASign) {
        // The card's own height is that of its attribute panel, with or
        // without a detail area below it.
        if (type == ctRoot)
            ConfWinCard->SetHeightAtr(stepY(ConfWinCard->HeightAtr(), ASign * kStepCard));
        else if (type == ctPageControl)
            editor->resize(editor->width(), stepY(editor->height(), ASign * kStepY));
    };
    if (Sender == btLeft) move(-kStepX, 0);
    else if (Sender == btRigth) move(kStepX, 0);
    else if (Sender == btTop) move(0, -kStepY);
    else if (Sender == btBottom) move(0, kStepY);
    else if (Sender == btWidthDown) width(type == ctRoot ? -kStepCard : -kStepX);
    else if (Sender == btWidthUp) width(type == ctRoot ? kStepCard : kStepX);
    else if (Sender == btHeightDown) height(-1);
    else if (Sender == btHeightUp) height(1);
    else if ((Sender == btCaptDown || Sender == btCaptUp) && field && label)
        label->move(stepX(label->x(), Sender == btCaptDown ? -kStepX : kStepX), label->y());
    UpdateOverlapWarning();
}

void TWinCardConf::ROClick(QObject* Sender)
{
    if (!FocusedData) return;
    // Writes straight into the focused control's model node, and BuildCtrlTree copies the flags
    // from there on save.
    if (Sender == cbROAdd) FocusedData->Ctrl->ROAdd = cbROAdd->isChecked();
    if (Sender == cbROEdt) FocusedData->Ctrl->ROEdt = cbROEdt->isChecked();
}

// ----------------------------------------------------------------- saving

void TWinCardConf::BuildCtrlTree(QTreeWidgetItem* ANode, TCtrl* AParentCtrl, TRepoint& ARepoint)
{
    // Builds the saved tree from the designer's tree: order follows its nodes, and positions come
    // from the preview widgets as they stand now.
    for (int i = 0; i < ANode->childCount(); ++i) {
        QTreeWidgetItem* childNode = ANode->child(i);
        TWinCtrl* data = NodeData(childNode);
        const TCtrl* old = data->Ctrl;
        const TCtrlType type = old->CtrlType;
        // Below the root only the types from ctPageControl through ctFormula, in enum order, are
        // valid.
        if (type < ctPageControl || type > ctFormula)
            throw Exception(Format(QStringLiteral("TWinCardConf.DoSave: Неизвестный тип контрола \"%d\""), {int(type)}));
        const bool field = IsFieldCtrlType(type);
        auto ctrl = std::make_unique<TCtrl>();
        ctrl->Fld = old->Fld;
        ctrl->CtrlType = type;
        // Geometry is unscaled from the widget; only page controls, date editors and check boxes
        // keep a height, and the others store none.
        if ((type == ctPageControl || field) && data->WinControl) {
            const QRect r = data->WinControl->geometry();
            ctrl->CLeft = UnscaleX(r.left());
            ctrl->CTop = UnscaleY(r.top());
            ctrl->CWidth = UnscaleX(r.width());
            if (type == ctPageControl || type == ctDateEdit || type == ctBoolean) ctrl->CHeight = UnscaleY(r.height());
        }
        if (field && data->LabelCtrl) {
            ctrl->LLeft = UnscaleX(data->LabelCtrl->x());
            ctrl->LTop = UnscaleY(data->LabelCtrl->y());
        }
        if (type == ctTabSheet) ctrl->Capt = data->Caption();
        else if (field && !ctrl->Fld && data->LabelCtrl) ctrl->Capt = data->LabelCtrl->text();
        ctrl->ROAdd = old->ROAdd;
        ctrl->ROEdt = old->ROEdt;
        TCtrl* added = AParentCtrl->Add(std::move(ctrl));
        ARepoint.emplace_back(data, added);
        BuildCtrlTree(childNode, added, ARepoint);
    }
}

void TWinCardConf::DoSave()
{
    // Nothing is saved while no card is shown.
    if (!ConfWinCard || vt->topLevelItemCount() == 0) return;
    TCard* card = ConfWinCard->Card.get();
    card->Width = UnscaleX(ConfWinCard->Width());
    card->HeightAtr = UnscaleY(ConfWinCard->HeightAtr());
    // The detail height is stored only when the card has a detail area.
    if (ConfWinCard->WinDetBook) card->HeightDet = UnscaleY(ConfWinCard->HeightDet());
    QTreeWidgetItem* top = vt->topLevelItem(0);
    auto root = std::make_unique<TCtrl>();
    root->CtrlType = ctRoot;
    // The editor nodes are pointed at the new nodes only once the whole tree
    // is built: a failure leaves them on the tree they came from.
    TRepoint repoint;
    BuildCtrlTree(top, root.get(), repoint);
    card->RootCtrl = std::move(root);
    // Replacing RootCtrl frees the old control tree, so the root's editor node and every recorded
    // one must point into the new tree at once.
    NodeData(top)->Ctrl = card->RootCtrl.get();
    for (auto& [winCtrl, ctrl] : repoint) winCtrl->Ctrl = ctrl;
    // The state check and both writes run in a single CommitOrRollback call; a stored state that
    // differs from FReadState throws before SaveCard.
    CommitOrRollback([this, card] {
        if (StoredState(true) != FReadState)
            throw Exception(QStringLiteral("Карточку изменил другой пользователь после того, как вы её открыли: ваши "
                                           "изменения не сохранены. Выберите карточку заново, чтобы увидеть и "
                                           "изменить её."));
        card->SaveCard();
        card->SaveTree();
    });
    // Read again after saving, so that the next save is compared with what this one wrote.
    FReadState = StoredState(false);
}

QString TWinCardConf::StoredState(bool ALock) const
{
    // The state is one space-separated string: the three card sizes, then every control-tree id in
    // ascending order; a missing card row gives "-".
    auto q = NewIBSQL();
    // Locking the row first makes a save that another administrator has not
    // committed yet a conflict (reported as such) rather than a race.
    q->SQL = QStringList{QStringLiteral("select CARD_WIDTH, CARD_HEIGHTATR, CARD_HEIGHTDET from CARD"),
                         QStringLiteral("where CARD_ID = :CARD_ID") + (ALock ? QStringLiteral(" with lock") : QString())};
    q->ParamByName(QStringLiteral("CARD_ID")).SetAsVariant(FCardId);
    QStringList state;
    {
        // The closer closes the first query when its block ends, before the same query object is
        // reused for the tree ids.
        TIBSQLCloser closer{*q};
        q->ExecQuery();
        if (q->Eof()) return QStringLiteral("-");
        for (int i = 0; i < 3; ++i) state << q->Fields(i).AsVariant().AsText();
    }
    q->SQL = QStringList{QStringLiteral("select CTRLTREE_ID from CTRLTREE where CARD_ID = :CARD_ID order by CTRLTREE_ID")};
    q->ParamByName(QStringLiteral("CARD_ID")).SetAsVariant(FCardId);
    TIBSQLCloser closer{*q};
    q->ExecQuery();
    while (!q->Eof()) {
        state << q->Fields(0).AsString();
        q->Next();
    }
    return state.join(u' ');
}
