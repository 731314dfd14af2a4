// The card designer: a card shown as a live preview embedded in the
// designer, the tree of its controls with a pop-up menu that adds and
// removes page controls, tabs and field editors, a position panel that
// moves and resizes the selected control and its caption in fixed steps,
// its read-only flags, and Save, which writes the card's sizes and its whole
// control tree.
#pragma once

#include "cards/WinCard.h"
#include "core/Variant.h"
#include "tables/WinTbl.h"
#include "tables/WinToolBar.h"

#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QToolButton>
#include <QTreeWidget>
#include <QWidget>
#include <memory>
#include <utility>
#include <vector>

class TWinCardConf {
public:
    // Builds the designer's controls in AParent; no card is shown.
    TWinCardConf(QWidget* AOwner, QWidget* AParent);
    ~TWinCardConf();  // frees the toolbar and the preview card
    TWinCardConf(const TWinCardConf&) = delete;
    TWinCardConf& operator=(const TWinCardConf&) = delete;

    void SetAlign(TAlign AAlign) { AlignPanel(Panel, AAlign); }
    Variant CardId() const { return FCardId; }
    // Shows the card with that id (Null: none); unsaved changes of the card
    // shown before are dropped.
    void SetCardId(const Variant& Value);

    // Handlers of the designer's controls (public for tests).
    void FocusChanged();
    void CreatePM();
    void AdjustClick(QObject* Sender);
    void ROClick(QObject* Sender);
    void DoSave();
    void AddField(TFld* AFld);
    void AddPageControl();
    void AddTabSheet();
    void RenameTabSheet();
    void DeleteFocused();

    // The parts tests and the configurator look at.
    QWidget* GetPanel() const { return Panel; }
    QTreeWidget* Tree() const { return vt; }
    QMenu* Menu() const { return PM; }
    TWinCard* Preview() const { return ConfWinCard.get(); }
    TWinCtrl* Focused() const { return FocusedData; }
    TWinToolBtn* SaveBtn() const { return WinToolBar->GetByBtnType(btSave); }
    // The tree node that shows an editor node (nil when none does).
    QTreeWidgetItem* NodeOf(const TWinCtrl* AWinCtrl) const;
    static TWinCtrl* NodeData(const QTreeWidgetItem* ANode);

    QPointer<QToolButton> btLeft, btRigth, btTop, btBottom;
    QPointer<QToolButton> btWidthUp, btWidthDown, btHeightUp, btHeightDown;
    QPointer<QToolButton> btCaptDown, btCaptUp;
    QPointer<QCheckBox> cbROAdd, cbROEdt;
    // Names the labels that run into their editors (hidden while none does).
    QPointer<QLabel> lbWarning;

private:
    QPointer<QWidget> Owner;
    QPointer<QWidget> Parent;
    QPointer<QWidget> Panel;
    QPointer<QWidget> LeftPanel;
    QPointer<QWidget> ParamParel;
    QPointer<QWidget> ClientPanel;
    QPointer<QTreeWidget> vt;
    QPointer<QMenu> PM;
    Variant FCardId = Variant::Null();
    std::unique_ptr<TWinToolBar> WinToolBar;
    std::unique_ptr<TWinCard> ConfWinCard;
    TWinCtrl* FocusedData = nullptr;
    // The stored card as it was when shown (its geometry and the ids of its
    // control tree, new at every save): a save finding anything else would
    // overwrite another administrator's work.
    QString FReadState;
    QString StoredState(bool ALock) const;

    QToolButton* NewButton(int AImage, int ALeft, int ATop);
    QTreeWidgetItem* AddNode(QTreeWidgetItem* AParentNode, TCtrl* ACtrl);
    QString vtGetText(const TWinCtrl* AWinCtrl) const;
    void UpdateParams();
    // Shows or hides lbWarning for the card as it looks now.
    void UpdateOverlapWarning();
    void UpdateSaveBtn();
    // Makes ACtrl a child of AParent's control-tree node, builds its preview
    // controls and its tree node under AParentNode, and focuses it.
    void PlaceNew(std::unique_ptr<TCtrl> ACtrl, TWinCtrl* AParent, QTreeWidgetItem* AParentNode);
    // Editor nodes and the new control-tree nodes they are to point at.
    using TRepoint = std::vector<std::pair<TWinCtrl*, TCtrl*>>;
    void BuildCtrlTree(QTreeWidgetItem* ANode, TCtrl* AParentCtrl, TRepoint& ARepoint);
    // Width of the focused container (the card's panel or a tab).
    int FocusedWidth() const;
};
